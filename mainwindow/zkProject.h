#pragma once
// Projects: the table of contents saved to and opened from project files (".mvp").
#include <QString>

class QTreeWidget;
class TGIS_ViewerWnd;

class TzkProject {
public:
  // The project the program saves at exit and reopens at start: "LastProj.mvp" in the
  // temporary folder.
  static QString FileName4LastProj();

  // Writes the tree's themes with the viewer's visible extent and reference system; false when
  // the file could not be written.
  bool SaveAs(QTreeWidget *Tree, TGIS_ViewerWnd *Viewer, const QString &sFileName);
  // Opens a project into the tree and viewer; false when the file is missing or unreadable
  // (always for now: reading projects is not built yet).
  bool Open(QTreeWidget *Tree, TGIS_ViewerWnd *Viewer, const QString &sFileName);
};
