#include "platform/xml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <string>

namespace
{

// The default parse options less anything that reads a document type
// declaration: pugixml skips a DOCTYPE and its internal subset without
// interpreting it and knows only the predefined entities, so nothing a
// document declares can grow or fetch its text. White-space-only character
// data makes no node (parse_ws_pcdata is off), nor do comments.
constexpr unsigned int kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol;

// An element of the name looked for, as the walk found it: where the text of
// each of its first two children begins and ends in the document's text.
//
// The text of a node is all the character data inside it, which is one run
// of the document's character data taken in document order. So one walk that
// appends every text node to a single buffer gives each node its text as a
// range of that buffer: child i of an element runs from where child i begins
// to where child i + 1 begins (or the element ends). Asking each child for
// its text by walking its subtree instead would go over a nested document's
// inner text once per level: quadratic in its depth.
struct FoundElement {
    std::size_t mark[3] = {0, 0, 0}; // where children 0, 1 and 2 begin; the end
    int childCount = 0;
};

class FoundElementView final : public XmlElement
{
public:
    FoundElementView(const std::string& text, const FoundElement& found)
        : m_text(text), m_found(found)
    {
    }
    int childCount() const override { return m_found.childCount; }
    QString childText(int index) const override
    {
        if (index < 0 || index > 1 || index >= m_found.childCount)
            return {};
        const std::size_t begin = m_found.mark[index];
        const std::size_t end = m_found.mark[index + 1];
        return QString::fromUtf8(m_text.data() + begin, static_cast<qsizetype>(end - begin));
    }

private:
    const std::string& m_text;
    const FoundElement& m_found;
};

class PugiXmlDocument final : public XmlDocument
{
public:
    bool loadXML(const QString& text) override
    {
        m_doc.reset();
        // The text has been decoded already: the buffer is UTF-8 whatever
        // its declaration says. The document parses it in place and points
        // into it, so it lives as long as the document; a memo of many
        // megabytes is then not copied once more.
        m_buffer = text.toUtf8();
        const pugi::xml_parse_result result =
            m_doc.load_buffer_inplace(m_buffer.data(), static_cast<std::size_t>(m_buffer.size()),
                                      kParseOptions, pugi::encoding_utf8);
        if (!result || !m_doc.document_element()) {
            m_doc.reset();
            m_buffer.clear();
            return false;
        }
        return true;
    }

    void forEachElement(const QString& tagName,
                        const std::function<bool(const XmlElement&)>& visit) const override
    {
        const QByteArray name = tagName.toUtf8();
        std::string text;
        std::vector<FoundElement> found;
        // One frame per open element, the document's own first: how many
        // children it has met so far, and its entry in found (or -1).
        struct Frame {
            int children = 0;
            std::ptrdiff_t found = -1;
        };
        std::vector<Frame> open{Frame{}};

        const auto enter = [&](const pugi::xml_node& node) {
            Frame& parent = open.back();
            if (parent.found >= 0 && parent.children < 3)
                found[std::size_t(parent.found)].mark[parent.children] = text.size();
            ++parent.children;
            const pugi::xml_node_type type = node.type();
            if (type == pugi::node_pcdata || type == pugi::node_cdata) {
                text += node.value();
            } else if (type == pugi::node_element) {
                Frame frame;
                if (name == node.name()) {
                    frame.found = std::ptrdiff_t(found.size());
                    found.emplace_back();
                }
                open.push_back(frame);
            }
        };
        const auto leave = [&](const pugi::xml_node& node) {
            if (node.type() != pugi::node_element)
                return;
            const Frame frame = open.back();
            open.pop_back();
            if (frame.found < 0)
                return;
            FoundElement& element = found[std::size_t(frame.found)];
            element.childCount = frame.children;
            for (int i = std::min(frame.children, 3); i < 3; ++i)
                element.mark[i] = text.size();
        };

        // Document order without recursion: down to the first child, else
        // on to the next sibling, else up, leaving each node on the way.
        pugi::xml_node node = m_doc.first_child();
        while (node) {
            enter(node);
            if (pugi::xml_node child = node.first_child()) {
                node = child;
                continue;
            }
            for (;;) {
                leave(node);
                if (pugi::xml_node sibling = node.next_sibling()) {
                    node = sibling;
                    break;
                }
                node = node.parent();
                if (!node || node == m_doc) {
                    node = pugi::xml_node();
                    break;
                }
            }
        }

        for (const FoundElement& element : found) {
            if (!visit(FoundElementView(text, element)))
                return;
        }
    }

private:
    // Declared first, so that it goes after the document that points into it.
    QByteArray m_buffer;
    pugi::xml_document m_doc;
};

} // namespace

std::unique_ptr<XmlDocument> createXmlDocument()
{
    return std::make_unique<PugiXmlDocument>();
}
