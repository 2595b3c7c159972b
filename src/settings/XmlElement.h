#pragma once
// One element of an XmlDocument: its child elements by position and by name, and element text.
// A handle: it stays valid while its document lives and the element is not removed. Only element
// names and text are used; attributes, namespaces and processing instructions play no part.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace kovra {

class XmlElement {
  public:
    XmlElement() = default;  // no element
    explicit XmlElement(pugi::xml_node node) : node_(node) {}

    explicit operator bool() const { return !node_.empty(); }
    std::string Name() const;

    // Child elements in document order; text and comments between them are not counted.
    std::size_t ChildCount() const;
    XmlElement Child(std::size_t index) const;   // no element when index is out of range
    void RemoveChild(std::size_t index);         // nothing when index is out of range
    XmlElement AddChild(std::string_view name);  // after the last child
    // All child elements in one pass (walking by index costs a pass per element).
    std::vector<XmlElement> Children() const;

    // True when a child element has this name, whatever its text.
    bool Has(std::string_view name) const;
    // The whole text (every text and CDATA piece) of the first child element with this name;
    // nothing when that child is missing or its text is empty.
    std::optional<std::string> Value(std::string_view name) const;
    // The same, with a missing value read as the empty text.
    std::string ValueOrEmpty(std::string_view name) const { return Value(name).value_or(""); }
    // Replaces the text of the first child element with this name, adding the child after the
    // last one when it is missing.
    void SetValue(std::string_view name, std::string_view text);
    // Replaces this element's text. Texts end at a NUL character.
    void SetText(std::string_view text);

  private:
    pugi::xml_node node_;
};

}  // namespace kovra
