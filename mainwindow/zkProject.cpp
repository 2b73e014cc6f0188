/*
 * Turns the table of contents and the viewer's state into tagged text and writes it as one file.
 * SaveAs builds the whole text in memory, with writeItem adding one tree node and, by recursion,
 * everything below it. Layers are tied to their nodes by their position in the viewer's list.
 */
#include "mainwindow/zkProject.h"

#include "core/zkDefs.h"
#include "kit/GisCS.h"
#include "kit/GisLayer.h"
#include "kit/widgets/GisViewer.h"

#include <QFile>
#include <QSaveFile>
#include <QTreeWidget>

// Uses zkDefs without a test, so the definitions object must exist before this is called.
QString TzkProject::FileName4LastProj() { return zkDefs->TempDir() + QStringLiteral("/LastProj.mvp"); }

namespace {

// The ampersand must go first: "A<B" becomes "A&lt;B", whereas replacing it last would turn that
// into "A&amp;lt;B".
QString escapeName(QString s) {
  return s.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
      .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
      .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
}

QString flag(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

void writeItem(QString &out, QTreeWidgetItem *node, TGIS_ViewerWnd *viewer) {
  const QString crlf = QStringLiteral("\r\n");
  out += QStringLiteral("<Item>") + crlf;
  out += QStringLiteral("<Name>") + escapeName(node->text(0)) + QStringLiteral("</Name>") + crlf;
  out += QStringLiteral("<Expanded>") + flag(node->isExpanded()) + QStringLiteral("</Expanded>") + crlf;
  out += QStringLiteral("<Active>") + flag(node->checkState(0) == Qt::Checked) + QStringLiteral("</Active>") + crlf;
  out += QStringLiteral("<Selected>") + flag(node->isSelected()) + QStringLiteral("</Selected>") + crlf;
  // The node carries its layer as a void pointer, null when it has none. The pointer is looked up
  // in the viewer's list before it is used, so a layer that the viewer does not hold gets neither
  // index nor path.
  auto *layer = static_cast<TGIS_Layer *>(node->data(0, Qt::UserRole).value<void *>());
  if (layer && viewer) {
    const auto &layers = viewer->Layers();
    const auto it = std::find(layers.begin(), layers.end(), layer);
    if (it != layers.end()) {
      // Counted from zero: the third layer in the viewer's list gets 2.
      out += QStringLiteral("<ViewerIndex>%1</ViewerIndex>").arg(it - layers.begin()) + crlf;
      if (!layer->Path().isEmpty())
        out += QStringLiteral("<Path>") + layer->Path() + QStringLiteral("</Path>") + crlf;
    }
  }
  // Children are written before the closing tag, so the nesting of the tags is the nesting of the
  // tree.
  for (int i = 0; i < node->childCount(); ++i) writeItem(out, node->child(i), viewer);
  out += QStringLiteral("</Item>") + crlf;
}

}  // namespace

bool TzkProject::SaveAs(QTreeWidget *Tree, TGIS_ViewerWnd *Viewer, const QString &sFileName) {
  const QString crlf = QStringLiteral("\r\n");
  QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + crlf + QStringLiteral("<Document>") + crlf;
  if (Viewer) {
    const TGIS_Extent e = Viewer->VisibleExtent();
    // Both X values come before both Y values, as whole numbers without exponent: 1234.6 is
    // written as 1235.
    out += QStringLiteral("<Extent>%1;%2;%3;%4</Extent>")
               .arg(e.XMin, 0, 'f', 0).arg(e.XMax, 0, 'f', 0).arg(e.YMin, 0, 'f', 0).arg(e.YMax, 0, 'f', 0) + crlf;
    // 0 stands for a viewer without a reference system.
    out += QStringLiteral("<EPSG>%1</EPSG>").arg(Viewer->CS() ? Viewer->CS()->EPSG() : 0) + crlf;
  }
  if (Tree)
    for (int i = 0; i < Tree->topLevelItemCount(); ++i) writeItem(out, Tree->topLevelItem(i), Viewer);
  out += QStringLiteral("</Document>") + crlf;
  // The text goes to a temporary file that takes the real name only in commit, so a failed save
  // leaves the earlier project as it was. The writes are not tested one by one because commit
  // returns false after a write error.
  QSaveFile f(sFileName);
  if (!f.open(QIODevice::WriteOnly)) return false;
  // The UTF-8 byte order mark is written by hand, since toUtf8 adds none.
  f.write("\xEF\xBB\xBF");
  f.write(out.toUtf8());
  return f.commit();
}

bool TzkProject::Open(QTreeWidget *, TGIS_ViewerWnd *, const QString &) {
  // Reading projects is not built yet: say so rather than report an empty map as opened.
  return false;
}
