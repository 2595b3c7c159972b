#include "settings/XmlDocument.h"

#include <algorithm>
#include <string>

#include "settings/AtomicFile.h"

namespace kovra {
namespace {

// Element text and comments keep their line breaks; whitespace between elements is dropped, but a
// value made only of blanks survives. Parsed as a fragment so that text or a second element beside
// the document element shows up and is refused (the parser would otherwise drop it unseen). The
// file's own declaration is not kept: the text is UTF-8 once loaded, and Save writes a declaration
// that says so, where the old one might name the encoding the file had.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single |
                                   pugi::parse_comments | pugi::parse_fragment;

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

std::string Place(const std::string& contents, std::ptrdiff_t parserOffset,
                  pugi::xml_encoding encoding) {
    const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(parserOffset, 0));
    if (encoding != pugi::encoding_utf8 || offset > contents.size()) {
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

// A well-formed document has exactly one element at its top level and no text beside it. Returns
// the reason and sets offset when it has not.
const char* TopLevelProblem(const pugi::xml_document& doc, std::ptrdiff_t& offset) {
    bool seenElement = false;
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) {
            if (seenElement) {
                offset = node.offset_debug() - 1;  // the parser points at the name, after "<"
                return "More than one document element";
            }
            seenElement = true;
        } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            const std::string_view text = node.value();
            if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
                offset = node.offset_debug();
                return "Text outside the document element";
            }
        }
    }
    return seenElement ? nullptr : "No document element found";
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
        return Status::Error(path.string() + ": " +
                             Place(contents, result.offset, result.encoding) + ": " +
                             result.description());
    }
    std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(contents.size());
    if (const char* problem = TopLevelProblem(doc_, offset)) {
        doc_.reset();
        return Status::Error(path.string() + ": " + Place(contents, offset, result.encoding) +
                             ": " + problem);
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
