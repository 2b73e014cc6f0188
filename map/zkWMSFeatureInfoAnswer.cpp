/*
 * Turns the text a map service returns for a click into name and value pairs. A word test picks
 * the ESRI or the GML form, readXml builds a small tree of nodes, and the tree is searched for the
 * element that holds the fields. That element is then read in one of three layouts: ESRI field
 * elements, attributes of a FIELDS element, or plain child elements. Text with neither marker word
 * is not parsed and comes back as Text with no fields.
 */
#include "map/zkWMSFeatureInfoAnswer.h"

#include <QXmlStreamReader>

#include <memory>

namespace {

const QString kEsriWmsNamespace = QStringLiteral("http://www.esri.com/wms");
const QString kGmlNamespace = QStringLiteral("http://www.opengis.net/gml");

// A read answer: elements with their namespace, attributes (namespace declarations included, as
// "xmlns:prefix") and own text.
struct XmlNode {
  QString QualifiedName, LocalName, NamespaceUri;
  QList<std::pair<QString, QString>> Attributes;
  QString Text;
  bool HasElements = false;
  std::vector<std::unique_ptr<XmlNode>> Children;

  // The first child element named N (qualified or local name, case-sensitive) in ns; an empty
  // ns matches every namespace.
  const XmlNode *Child(const QString &n, const QString &ns) const {
    for (const auto &c : Children)
      if ((c->QualifiedName == n || c->LocalName == n) && (ns.isEmpty() || c->NamespaceUri == ns)) return c.get();
    return nullptr;
  }
  const QString *Attribute(const QString &name) const {
    for (const auto &a : Attributes)
      if (a.first.compare(name, Qt::CaseInsensitive) == 0) return &a.second;
    return nullptr;
  }
};

// The document node counts too: when the 64th nested element starts, the stack holds 64 entries
// and the element is accepted, while the 65th is refused.
constexpr size_t kMaxDepth = 64;

// Reads a service's answer into doc (its children are the top-level elements). Answers come from
// outside: a document type declaration is refused, so that no entity is ever expanded or fetched.
bool readXml(const QString &text, XmlNode &doc) {
  QXmlStreamReader r(text);
  // The path from the document node to the open element. The raw pointers stay valid while
  // Children grows, because the vector moves only the unique_ptrs and not the nodes.
  std::vector<XmlNode *> stack{&doc};
  while (!r.atEnd()) {
    switch (r.readNext()) {
    case QXmlStreamReader::DTD:
    case QXmlStreamReader::EntityReference: return false;
    case QXmlStreamReader::StartElement: {
      // As deep as the kit reads remote documents: a deeper tree could not even be freed without
      // running out of stack.
      if (stack.size() > kMaxDepth) return false;
      auto node = std::make_unique<XmlNode>();
      node->QualifiedName = r.qualifiedName().toString();
      node->LocalName = r.name().toString();
      node->NamespaceUri = r.namespaceUri().toString();
      // The reader keeps namespace declarations apart from attributes; they are added here so that
      // zkFeatureInfoRead can look up "xmlns:esri_wms" and "xmlns:gml".
      for (const QXmlStreamNamespaceDeclaration &d : r.namespaceDeclarations()) {
        const QString prefix = d.prefix().toString();
        node->Attributes.append({prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                                 d.namespaceUri().toString()});
      }
      for (const QXmlStreamAttribute &a : r.attributes())
        node->Attributes.append({a.qualifiedName().toString(), a.value().toString()});
      XmlNode *raw = node.get();
      stack.back()->HasElements = true;
      stack.back()->Children.push_back(std::move(node));
      stack.push_back(raw);
      break;
    }
    case QXmlStreamReader::EndElement: stack.pop_back(); break;
    // Appended, because an element's text can arrive in several pieces, for instance around a
    // child element or a CDATA section.
    case QXmlStreamReader::Characters: stack.back()->Text += r.text(); break;
    default: break;
    }
  }
  // Requiring a top-level element is what lets the caller use doc.Children.front() without a test
  // of its own.
  return !r.hasError() && !doc.Children.empty();
}

}  // namespace

TzkFeatureInfoAnswer zkFeatureInfoRead(const QString &text) {
  TzkFeatureInfoAnswer answer;
  XmlNode doc;
  const XmlNode *root = nullptr;
  QString ns;
  const bool bEsri = text.contains(QLatin1String("FeatureInfoResponse"));
  if (bEsri || text.contains(QLatin1String("FeatureCollection"))) {
    if (!readXml(text, doc)) {
      answer.Kind = TzkFeatureInfoKind::Unreadable;
      return answer;
    }
    if (bEsri) {
      ns = kEsriWmsNamespace;
      // An answer may bind the prefix to another namespace than the usual one; the declared one is
      // then used for the lookups below.
      if (const QString *v = doc.Children.front()->Attribute(QStringLiteral("xmlns:esri_wms"))) ns = *v;
      root = doc.Child(QStringLiteral("FeatureInfoResponse"), ns);
    } else if (const XmlNode *c = doc.Child(QStringLiteral("FeatureCollection"), QString())) {
      // The GML namespace serves only to find featureMember. ns stays empty, so the lookups inside
      // the feature match any namespace.
      QString g = kGmlNamespace;
      if (const QString *v = c->Attribute(QStringLiteral("xmlns:gml"))) g = *v;
      if (const XmlNode *m = c->Child(QStringLiteral("featureMember"), g); m && !m->Children.empty())
        root = m->Children.front().get();
    }
  }

  // XML that was read but lacks the expected element ends here as Text, not as Unreadable.
  if (!root) return answer;
  answer.Kind = TzkFeatureInfoKind::Fields;
  const auto field = [&answer](const QString &name, const QString &value) { answer.Fields.emplace_back(name, value); };
  if (const XmlNode *fic = root->Child(QStringLiteral("FeatureInfoCollection"), ns)) {
    if (const QString *v = fic->Attribute(QStringLiteral("layername"))) answer.LayerName = *v;
    if (const XmlNode *fi = fic->Child(QStringLiteral("FeatureInfo"), ns)) {
      for (const auto &f : fi->Children) {
        if (f->LocalName.compare(QLatin1String("Field"), Qt::CaseInsensitive) != 0) continue;
        const XmlNode *fn = f->Child(QStringLiteral("FieldName"), ns);
        const XmlNode *fv = f->Child(QStringLiteral("FieldValue"), ns);
        // A field is kept only when both its name and its value element are present; an empty
        // value element still counts.
        if (!fn || !fv) continue;
        const QString v = fv->Text.trimmed();
        field(fn->Text.trimmed(), v.isEmpty() ? QStringLiteral("<>") : v);
      }
    }
  } else if (const XmlNode *fs = root->Child(QStringLiteral("FIELDS"), ns)) {
    for (const auto &a : fs->Attributes) field(a.first.trimmed(), a.second.trimmed());
  } else {
    // Children with elements of their own, such as a geometry, are left out, since only leaves
    // have a value that fits on a line.
    for (const auto &c : root->Children)
      if (!c->HasElements) field(c->LocalName.trimmed(), c->Text.trimmed());
  }
  return answer;
}
