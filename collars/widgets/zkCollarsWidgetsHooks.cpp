/*
 * Installs the import as a hook and the window's factory under mfPosDB. The import then looks its
 * window up by that same key, so installing has to come first.
 */
#include "collars/widgets/zkCollarsWidgetsHooks.h"

#include "collars/widgets/FPosDB.h"
#include "collars/widgets/FPosDBLayerImport.h"
#include "collars/zkFITPos.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkMirvaloForms.h"
#include "core/zkDefs.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/formats/GisLayerSQLite.h"
#include "platform/Exception.h"

#include <QFileInfo>

void zkFITPosAdd2DB(const QString &sShapeFile) {
  // A null zkDefs or a Forms() of another type ends in the same exception as a missing window,
  // whereas an empty path or a layer that is no vector layer just returns.
  auto *forms = zkDefs ? dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms()) : nullptr;
  if (!forms) throw Exception(QStringLiteral("Positionsdatabasens fönster saknas"));
  auto *frm = qobject_cast<TfrmPosDB *>(forms->Form(mfPosDB));
  if (!frm) throw Exception(QStringLiteral("Positionsdatabasens fönster saknas"));
  if (frm->DB().Path.isEmpty()) return;
  std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(QFileInfo(sShapeFile).completeBaseName(), sShapeFile);
  // lay only borrows: layer owns the object until the function ends, after the import has run.
  auto *lay = dynamic_cast<TGIS_LayerVector *>(layer.get());
  if (!lay) return;
  lay->Open();
  std::unique_ptr<TzkPosDBLayerItem> item = TzkPosDBLayerItems::ItemFor(lay);
  if (!item) return;
  frm->DB().Open(zkProgress(zkDefs));
  if (!frm->DB().Active()) return;
  TzkPosDBLayerImportForm imp;
  imp.Execute(*item, *frm->DB().LayerPosServer(), lay->Caption());
}

void zkCollarsWidgetsHooksInstall() {
  zkFITPosHooks().Add2DB = zkFITPosAdd2DB;
  zkMirvaloFormRegister(mfPosDB, {.Create = [](QWidget *p) -> QWidget * { return new TfrmPosDB(p); }});
}
