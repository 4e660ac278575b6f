#include "platform/xml.h"

#include <pugixml.hpp>

#include <string>

namespace
{

// The default parse options less anything that reads a document type
// declaration: pugixml skips a DOCTYPE and its internal subset without
// interpreting it and knows only the predefined entities, so nothing a
// document declares can grow or fetch its text. White-space-only character
// data makes no node (parse_ws_pcdata is off), nor do comments.
constexpr unsigned int kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol;

// The node after node in document order within root, or a null node: walks
// without recursion, so a deeply nested document cannot exhaust the stack.
pugi::xml_node nextInTree(pugi::xml_node node, const pugi::xml_node& root)
{
    if (pugi::xml_node child = node.first_child())
        return child;
    while (node && node != root) {
        if (pugi::xml_node sibling = node.next_sibling())
            return sibling;
        node = node.parent();
    }
    return {};
}

QString textOf(const pugi::xml_node& node)
{
    std::string utf8;
    for (pugi::xml_node n = node; n; n = nextInTree(n, node)) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            utf8 += n.value();
    }
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

class PugiXmlDocument final : public XmlDocument
{
public:
    bool loadXML(const QString& text) override
    {
        m_doc.reset();
        const QByteArray utf8 = text.toUtf8();
        // The text has been decoded already: the buffer is UTF-8 whatever
        // its declaration says.
        const pugi::xml_parse_result result =
            m_doc.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size()),
                              kParseOptions, pugi::encoding_utf8);
        if (!result || !m_doc.document_element()) {
            m_doc.reset();
            return false;
        }
        return true;
    }

    std::vector<QStringList> childTextsOfElements(const QString& tagName) const override
    {
        std::vector<QStringList> out;
        const QByteArray name = tagName.toUtf8();
        for (pugi::xml_node n = m_doc.first_child(); n; n = nextInTree(n, m_doc)) {
            if (n.type() != pugi::node_element || name != n.name())
                continue;
            QStringList texts;
            for (pugi::xml_node child = n.first_child(); child; child = child.next_sibling())
                texts.append(textOf(child));
            out.push_back(std::move(texts));
        }
        return out;
    }

private:
    pugi::xml_document m_doc;
};

} // namespace

std::unique_ptr<XmlDocument> createXmlDocument()
{
    return std::make_unique<PugiXmlDocument>();
}
