#include "settings/XmlElement.h"

#include <string>

namespace kovra {
namespace {

bool IsText(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

}  // namespace

std::string XmlElement::Name() const {
    return node_.name();
}

std::size_t XmlElement::ChildCount() const {
    std::size_t count = 0;
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            ++count;
        }
    }
    return count;
}

XmlElement XmlElement::Child(std::size_t index) const {
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            if (index == 0) {
                return XmlElement(child);
            }
            --index;
        }
    }
    return {};
}

std::vector<XmlElement> XmlElement::Children() const {
    std::vector<XmlElement> children;
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            children.emplace_back(child);
        }
    }
    return children;
}

void XmlElement::RemoveChild(std::size_t index) {
    if (XmlElement child = Child(index)) {
        node_.remove_child(child.node_);
    }
}

XmlElement XmlElement::AddChild(std::string_view name) {
    return XmlElement(node_.append_child(std::string(name).c_str()));
}

bool XmlElement::Has(std::string_view name) const {
    return static_cast<bool>(node_.child(std::string(name).c_str()));
}

std::optional<std::string> XmlElement::Value(std::string_view name) const {
    const pugi::xml_node child = node_.child(std::string(name).c_str());
    if (!child) {
        return std::nullopt;
    }
    // Every text and CDATA piece: a value split by a comment or a processing instruction reads
    // whole, as a save writes it back (the instruction is not kept), so a round trip agrees.
    std::string text;
    for (pugi::xml_node piece = child.first_child(); piece; piece = piece.next_sibling()) {
        if (IsText(piece)) {
            text += piece.value();
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

void XmlElement::SetValue(std::string_view name, std::string_view text) {
    const std::string childName(name);
    pugi::xml_node child = node_.child(childName.c_str());
    if (!child) {
        child = node_.append_child(childName.c_str());
    }
    XmlElement(child).SetText(text);
}

void XmlElement::SetText(std::string_view text) {
    // Drop every text and CDATA piece first, so the element ends with exactly this text and no
    // CDATA section is ever written by us.
    for (pugi::xml_node child = node_.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (IsText(child)) {
            node_.remove_child(child);
        }
        child = next;
    }
    const std::string value(text);
    if (!value.empty()) {
        node_.prepend_child(pugi::node_pcdata).set_value(value.c_str());
    }
}

}  // namespace kovra
