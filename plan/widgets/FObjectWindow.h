#pragma once
// The one frame of the record windows (grazing land, inventory point, consultation area, grazing
// history): the shape window's buttons and save, with the placement kept over the window's life.
// Record describes the record the window shows:
//   static QString Key()   - the settings key of the window's placement;
//   static QString Gone()  - how a save names the record once it has left its layer;
//   static QString Kept()  - a value kept with the placement in FsKeptValue (empty for none);
//   static constexpr bool Listed - the window is in the program's window list and leaves it.
#include "core/widgets/zkForms.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "plan/widgets/FShapeBase.h"

#include <exception>

template <typename Record>
class TfrmObjectWindow : public TfrmShapeBase {
public:
  TfrmObjectWindow(QWidget *Owner, Qt::WindowFlags Flags, bool bZoomTakenOnly)
      : TfrmShapeBase(Owner, Flags, bZoomTakenOnly) {}
  ~TfrmObjectWindow() override {
    try {
      if (FFormShape->Save(Record::Key()) && !Record::Kept().isEmpty())
        FFormShape->ValueSet(Record::Kept(), FsKeptValue);
      FFormShape->Close();
    } catch (const std::exception &) {
      // A placement that cannot be written is not worth stopping the close for.
    }
    if (Record::Listed && zkDefs && zkDefs->Forms()) zkDefs->Forms()->Delete(this);
  }

  // The server id a save writes: the record's, or a new one for a record never replicated.
  int ServerId() const { return FiServerId; }

protected:
  // The placement the window had when it last closed, and the value kept with it; called once the
  // window is laid out.
  void placementRestore() {
    FFormShape = new TzkShapeForm(this);
    FFormShape->Open(Record::Key());
    if (!Record::Kept().isEmpty()) FsKeptValue = FFormShape->ValueGet(Record::Kept(), QString());
    FFormShape->Close();
  }
  bool recordWrite(const std::function<void(TGIS_Shape &)> &Write) {
    return TfrmShapeBase::recordWrite(Record::Gone(), Write);
  }

  QString FsKeptValue;
};
