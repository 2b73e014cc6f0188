/*
 * Fills a window with the name of a version folder and the PDF files found below it. The
 * constructor makes the widgets and runs the search, which takes the folder from zkDefs and keeps
 * it in FsLstGISDir. The group caption, and through it the lookup of an existing group, are
 * derived from that folder.
 */
#include "map/zkVAzaVeza.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "platform/Questions.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

TfrmVAzaVeza::TfrmVAzaVeza(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmVAzaVeza"));
  setWindowTitle(QStringLiteral("VAZAVEZA från Videzizoza"));
  auto *layout = new QVBoxLayout(this);
  const auto add = [&](auto *w, const char *name) {
    w->setObjectName(QString::fromLatin1(name));
    layout->addWidget(w);
    return w;
  };
  add(new QLabel(QStringLiteral("Aktuell version:"), this), "hdrLstGISDir");
  lblLstGISDir = add(new QLabel(this), "lblLstGISDir");
  add(new QLabel(QStringLiteral("Dokument (dubbelklicka för att öppna):"), this), "hdrLstGISDok");
  lbLstGISDok = add(new QListWidget(this), "lbLstGISDok");
  // Has to come after the widgets are made, since the search writes to both the label and the
  // list.
  LstGISSearch();
}

void TfrmVAzaVeza::SetLstGISDir(const QString &Value) {
  FsLstGISDir = Value;
  lblLstGISDir->setText(Value.isEmpty() ? QStringLiteral("<>") : QFileInfo(Value).fileName());
}

void TfrmVAzaVeza::LstGISSearch() {
  SetLstGISDir(zkDefs ? zkDefs->PathvAzaVezaLstGIS() : QString());
  // Cleared before the test for an empty folder, so a search that finds no folder leaves no
  // earlier documents listed.
  lbLstGISDok->clear();
  if (FsLstGISDir.isEmpty()) return;
  const QDir root(FsLstGISDir);
  QDirIterator it(FsLstGISDir, QDir::Files, QDirIterator::Subdirectories);
  QStringList docs;
  while (it.hasNext()) {
    const QFileInfo fi(it.next());
    if (fi.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
      // Relative paths keep files of the same name in different subfolders apart.
      const QString rel = root.relativeFilePath(fi.filePath());
      if (!docs.contains(rel)) docs << rel;
    }
  }
  lbLstGISDok->addItems(docs);
}

QString TfrmVAzaVeza::GroupCaption(bool bMinBy) const {
  // Add2Viewer looks a group up by this text, so new wording would no longer match groups already
  // in the tree. Both values go in with one arg call, so a "%2" in the folder name stays as it is.
  return QStringLiteral("VAZAVEZA (%1) för %2")
      .arg(QFileInfo(FsLstGISDir).fileName(), bMinBy ? QStringLiteral("min sameby") : QStringLiteral("alla byar"));
}

QTreeWidgetItem *TfrmVAzaVeza::Add2Viewer(bool bMinBy, bool) {
  if (FsLstGISDir.isEmpty() || !zkDefs) return nullptr;
  return zkDefs->FindNode(nullptr, GroupCaption(bMinBy));
}

std::function<int(TfrmVAzaVeza &)> &TfrmVAzaVeza::ModalRunner() {
  // Returned by reference: assigning to it changes how later ShowModal calls run, for all windows.
  static std::function<int(TfrmVAzaVeza &)> runner = [](TfrmVAzaVeza &frm) {
    return frm.exec() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
  };
  return runner;
}

int TfrmVAzaVeza::ShowModal() { return ModalRunner()(*this); }
