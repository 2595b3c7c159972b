#include "sites/XmlDocument.h"

#include <algorithm>
#include <string>

#include "sites/AtomicFile.h"

namespace kovra {
namespace {

// Element text and comments keep their line breaks; whitespace between elements is dropped, but a
// value made only of blanks survives.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single |
                                   pugi::parse_comments | pugi::parse_declaration;

// Collects the saved text. The parser turns a CR LF pair or a lone CR into LF, so a CR inside a
// value is written as a character reference to read back unchanged. After parsing, a raw CR can
// only come from a value set by the program.
class EscapingWriter : public pugi::xml_writer {
  public:
    void write(const void* data, std::size_t size) override {
        const char* bytes = static_cast<const char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            if (bytes[i] == '\r') {
                text_ += "&#13;";
            } else {
                text_ += bytes[i];
            }
        }
    }
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

std::string Place(const std::string& contents, const pugi::xml_parse_result& result) {
    const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
    if (result.encoding != pugi::encoding_utf8 || offset > contents.size()) {
        // The parser's offset counts in its converted text; line counting would mislead.
        return "offset " + std::to_string(offset);
    }
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (contents[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

}  // namespace

Status XmlDocument::Load(const std::filesystem::path& path) {
    doc_.reset();
    std::string contents;
    if (Status read = ReadWholeFile(path, contents); !read.Ok()) {
        return read;
    }
    const pugi::xml_parse_result result =
        doc_.load_buffer(contents.data(), contents.size(), kParseOptions, pugi::encoding_auto);
    if (!result) {
        doc_.reset();
        return Status::Error(path.string() + ": " + Place(contents, result) + ": " +
                             result.description());
    }
    return {};
}

Status XmlDocument::Save(const std::filesystem::path& path) const {
    EscapingWriter writer;
    doc_.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return WriteFileAtomically(path, writer.Text());
}

XmlElement XmlDocument::DocumentElement() const {
    return XmlElement(doc_.document_element());
}

XmlElement XmlDocument::AddDocumentElement(std::string_view name) {
    if (doc_.document_element()) {
        return {};
    }
    return XmlElement(doc_.append_child(std::string(name).c_str()));
}

}  // namespace kovra
