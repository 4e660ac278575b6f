#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// One element of a document, as XmlDocument::forEachElement hands it over;
// valid only during that call.
class XmlElement
{
public:
    virtual ~XmlElement() = default;

    // The number of its child nodes. Text made only of white space does not
    // count as a node; comments and processing instructions are not nodes.
    virtual int childCount() const = 0;

    // The text of its first (index 0) or second (index 1) child node: all the
    // character data inside that node with the tags left out, kept as written,
    // blanks at its ends included. Empty for an index the element lacks. The
    // text is made on each call, in time linear in its length.
    virtual QString childText(int index) const = 0;
};

// A parsed XML document, reduced to what the component asks of one: the
// elements of a name and the texts of their first child nodes.
//
// The backend never processes a document type declaration: no entity that
// one declares is expanded and no external entity or DTD is fetched. The
// five predefined entities and character references decode as in any XML
// parser; a reference to any other entity stays in the text as written.
// Neither parsing nor the walk recurses, so no depth of nesting can exhaust
// the stack.
class XmlDocument
{
public:
    virtual ~XmlDocument() = default;

    // Parses text as a string: an encoding named in an XML declaration plays
    // no part. Returns false, and holds an empty document, when text is
    // empty or not well-formed. Never throws for the text's sake.
    virtual bool loadXML(const QString& text) = 0;

    // Calls visit for each element named tagName (exact case) at any depth,
    // in document order, until visit returns false. Attributes are ignored.
    // The walk takes time linear in the document's size at any depth of
    // nesting; a text costs only when visit asks for it.
    virtual void forEachElement(const QString& tagName,
                                const std::function<bool(const XmlElement&)>& visit) const = 0;
};

// Makes an empty document; a null result means no parser could be made.
using XmlDocumentFactory = std::function<std::unique_ptr<XmlDocument>()>;

// The pugixml backend.
std::unique_ptr<XmlDocument> createXmlDocument();
