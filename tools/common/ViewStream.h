// An input stream buffer over bytes held elsewhere, for a parser that reads
// a stream: the bytes are read where they are, without first being copied
// into a std::istringstream (a second copy of a file of tens of megabytes).
#ifndef ORV_TOOLS_COMMON_VIEWSTREAM_H_
#define ORV_TOOLS_COMMON_VIEWSTREAM_H_

#include <ios>
#include <streambuf>
#include <string_view>

namespace orv::tools {

/// Reads `bytes`, which must outlive it; seeks as a string stream does.
class ViewBuffer : public std::streambuf {
 public:
  explicit ViewBuffer(std::string_view bytes) {
    // The get area is only ever read: a put-back that differs from the byte
    // before fails (the default pbackfail) rather than writing.
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }

 protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir from,
                   std::ios_base::openmode which) override {
    if ((which & std::ios_base::in) == 0) return pos_type(off_type(-1));
    const off_type size = egptr() - eback();
    const off_type base = from == std::ios_base::beg   ? 0
                          : from == std::ios_base::cur ? gptr() - eback()
                                                       : size;
    const off_type target = base + offset;
    if (target < 0 || target > size) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
  }

  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }
};

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_VIEWSTREAM_H_
