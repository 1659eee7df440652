#include "common/Report.h"

#include "orv/utilities/internal/Utf8.h"

#include <ostream>

namespace orv::tools {

const char* severityName(Severity severity) {
  return severity == Severity::Error ? "error" : "warning";
}

void Totals::add(const FileReport& report) {
  ++files;
  entries += report.entries;
  for (const Problem& problem : report.problems) {
    (problem.severity == Severity::Error ? errors : warnings)++;
  }
}

int Totals::status(bool strict) const noexcept {
  return errors > 0 || (strict && warnings > 0) ? 1 : 0;
}

nlohmann::ordered_json toJson(const Problem& problem) {
  nlohmann::ordered_json item;
  item["severity"] = severityName(problem.severity);
  item["kind"] = problem.kind;
  item["line"] = problem.line;
  if (problem.column > 0) item["column"] = problem.column;
  item["message"] = problem.message;
  if (problem.id) item["id"] = *problem.id;
  if (problem.firstLine) item["firstLine"] = problem.firstLine;
  return item;
}

void writeProblemLine(std::ostream& out, const std::filesystem::path& path,
                      const Problem& problem) {
  out << displayPath(path);
  if (problem.line > 0) out << ':' << problem.line;
  if (problem.line > 0 && problem.column > 0) out << ':' << problem.column;
  out << ": " << severityName(problem.severity) << ": " << terminalSafe(problem.message) << '\n';
}

std::string utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string escapeField(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xf];
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string escapeInvalidUtf8(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (const std::size_t length = utilities::detail::utf8SequenceLength(bytes, i); length > 0) {
      out.append(bytes, i, length);
      i += length;
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[i++]);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
  return out;
}

std::string displayName(std::string_view bytes) {
  return escapeInvalidUtf8(escapeField(bytes));
}

std::string displayPath(const std::filesystem::path& path) {
  return displayName(utf8Path(path));
}

std::string terminalSafe(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto hex = [&](unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = utilities::detail::utf8SequenceLength(text, i);
    if (length == 0 || byte < 0x20 || byte == 0x7f) {
      hex(byte);
      ++i;
    } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      hex(byte);  // C1 controls, U+0080 to U+009F: CSI and its kind
      hex(static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

std::string quotedId(std::string_view id) {
  return "\"" + escapeField(id) + "\"";
}

}  // namespace orv::tools
