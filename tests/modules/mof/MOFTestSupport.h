#pragma once
// The own-themes databases over a data folder of the test's own: the legend's part recorded, the
// layout stamp and the layers' visibility values put back afterwards, rows written into tables.
#include "../tkp_rbpis/TKPTestSupport.h"
#include "core/zkSplash.h"
#include "modules/mof/zkMOFDB.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFLayer.h"
#include "platform/Registry.h"

#include <map>

#include <QStringList>

namespace mirvalo::test {

inline TzkOnMyDefsGet mofGet() { return [] { return static_cast<TzkProjectMyClass *>(GetMOFDefs()); }; }
inline TzkOnMyDefsGet mirGet() { return [] { return static_cast<TzkProjectMyClass *>(GetMIRDefs()); }; }

// One hanging of layers by the legend: its groups, and each layer with whether it was active.
struct MOFHung {
  QStringList Groups;
  std::vector<std::pair<TGIS_Layer *, bool>> Layers;
  bool Expand;
};

class MOFFixture : public TKPFixture {
public:
  MOFFixture() {
    Defs().OnAddModuleLayersIn = [this](QTreeWidgetItem *, const QStringList &Groups,
                                        std::vector<std::pair<std::unique_ptr<TGIS_Layer>, bool>> &Layers, bool bExpand) {
      MOFHung h{Groups, {}, bExpand};
      for (const auto &[l, active] : Layers) h.Layers.emplace_back(l.get(), active);
      hungIn_.push_back(std::move(h));
    };
    TzkMOFDefsAbstract::OnNodeParentText() = [this](const QTreeWidgetItem *n) {
      const auto it = parents_.find(n);
      return it == parents_.end() ? QString() : it->second;
    };
  }
  ~MOFFixture() {
    TzkMOFDefsAbstract::OnNodeParentText() = nullptr;
    Defs().ValueSet(Defs().KeyAppSettings(), TzkMOFLayersCheck::VersionValue(), stamp_);
    TRegistry reg;
    if (reg.OpenKey(TzkMOFDefsAbstract::RegLayProp(), false))
      for (const QString &v : visibility_) reg.DeleteValue(v);
  }
  const std::vector<MOFHung> &HungIn() const { return hungIn_; }
  void ClearHung() { hungIn_.clear(); }
  // A layer's stored visibility, removed again at the end.
  void SetVisibility(const QString &sName, bool bValue) {
    visibility_ << sName;
    Defs().ValueSet(TzkMOFDefsAbstract::RegLayProp(), sName, bValue);
  }
  void KeepVisibility(const QString &sName) { visibility_ << sName; }
  // A legend node as the model sees it (it never reads the node itself): one whose parent node
  // has the text, or none with an empty text.
  QTreeWidgetItem *Node(const QString &sParentText) {
    nodes_.push_back(std::make_unique<char>());
    auto *node = reinterpret_cast<QTreeWidgetItem *>(nodes_.back().get());
    parents_[node] = sParentText;
    return node;
  }

  // The module's database made by its table check.
  static TzkMOFDB *Created(bool bMIR = false) {
    TzkMOFDefsAbstract *defs = bMIR ? static_cast<TzkMOFDefsAbstract *>(GetMIRDefs()) : GetMOFDefs();
    TzkMOFLayersCheck check(bMIR ? mirGet() : mofGet());
    if (!check.Execute(zkSplashNone())) ADD_FAILURE() << check.Log().join(u'\n').toStdString();
    defs->DB()->Close();
    return defs->DB();
  }
  static void Write(const QString &table, const std::vector<TKPRow> &rows, bool bMIR = false) {
    auto lay = Table(bMIR ? GetMIRDefs()->DBPath() : GetMOFDefs()->DBPath(), table);
    TKPFixture::Write(*lay, rows);
  }

private:
  std::vector<MOFHung> hungIn_;
  std::vector<std::unique_ptr<char>> nodes_;
  std::map<const QTreeWidgetItem *, QString> parents_;
  QStringList visibility_;
  QString stamp_ = Defs().ValueGet(Defs().KeyAppSettings(), TzkMOFLayersCheck::VersionValue(), QString());
};

// A category row and object rows of a sameby.
inline TKPRow mofKategori(const QString &by, const QString &namn, std::vector<std::pair<QString, QVariant>> more = {}) {
  std::vector<std::pair<QString, QVariant>> v = {{"SamebyId", by}, {"Namn", namn}, {"Borttag", 1}};
  v.insert(v.end(), more.begin(), more.end());
  return {TGIS_ShapeType::Point, {{500000, 7000000}}, v};
}
inline TKPRow mofObject(TGIS_ShapeType type, const QString &by, const QString &kategori,
                        std::vector<std::pair<QString, QVariant>> more = {}) {
  std::vector<std::pair<QString, QVariant>> v = {{"SamebyId", by}, {"Kategori", kategori}, {"Borttag", 1}};
  v.insert(v.end(), more.begin(), more.end());
  std::vector<TGIS_Point> pts = {{500000, 7000000}};
  if (type == TGIS_ShapeType::Arc) pts = {{500000, 7000000}, {501000, 7001000}};
  if (type == TGIS_ShapeType::Polygon) pts = {{500000, 7000000}, {500000, 7001000}, {501000, 7001000}, {500000, 7000000}};
  return {type, pts, v};
}

// A progress window that keeps every text it was given and answers a stop request with Quit.
class TRecordingSplash : public TzkSplash {
public:
  void ShowMsg(const QString &sMsg) override { Msgs << sMsg; }
  bool QuitRequested() override { return Quit; }
  void SetQuitRequested(bool Value) override { Quit = Value; }
  void show() override {}
  void hide() override {}
  void raise() override {}
  bool isVisible() const override { return false; }
  QStringList Msgs;
  bool Quit = false;
};

}  // namespace mirvalo::test
