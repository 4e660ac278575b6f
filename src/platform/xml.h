#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// A parsed XML document, reduced to what the component asks of one: the
// elements of a name and the texts of their child nodes.
//
// The backend never processes a document type declaration: no entity that
// one declares is expanded and no external entity or DTD is fetched. The
// five predefined entities and character references decode as in any XML
// parser; a reference to any other entity stays in the text as written.
// Comments and processing instructions are not nodes.
class XmlDocument
{
public:
    virtual ~XmlDocument() = default;

    // Parses text as a string: an encoding named in an XML declaration plays
    // no part. Returns false, and holds an empty document, when text is
    // empty or not well-formed. Never throws for the text's sake.
    virtual bool loadXML(const QString& text) = 0;

    // For each element named tagName (exact case) at any depth, in document
    // order: the text of each of its child nodes in order, where the text of
    // a node is all the character data inside it with the tags left out.
    // Text made only of white space does not count as a node; other text is
    // kept as written, blanks at its ends included. Attributes are ignored.
    virtual std::vector<QStringList> childTextsOfElements(const QString& tagName) const = 0;
};

// Makes an empty document; a null result means no parser could be made.
using XmlDocumentFactory = std::function<std::unique_ptr<XmlDocument>()>;

// The pugixml backend.
std::unique_ptr<XmlDocument> createXmlDocument();
