/*
 * Stamps a record when it is saved and shows the same stamps in a record window. Each field is
 * looked up by name first, so one form code serves layers with different field tables. The labels
 * read back the AndrDatum and AndrAv that an earlier save wrote.
 */
#include "consultation/widgets/zkFamilyForm.h"

#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisShape.h"
#include "plan/widgets/FBetesland.h"
#include "plan/zkSameByar.h"

#include <QDateTime>
#include <QLabel>

void zkFamilyStampsWrite(TGIS_Shape &Shp) {
  const auto set = [&Shp](const QString &name, const QVariant &value) {
    if (Shp.FindField(name) >= 0) Shp.SetField(name, value);
  };
  const QString user = zkDefs ? zkDefs->UserName() : QString();
  const QDateTime now = QDateTime::currentDateTime();
  // SkapAv alone decides whether the record counts as new: once it is filled, later saves leave
  // both creation fields as they are.
  if (Shp.FindField(QStringLiteral("SkapAv")) < 0 || Shp.GetFieldAsString(QStringLiteral("SkapAv")).isEmpty()) {
    set(QStringLiteral("SkapDatum"), now);
    set(QStringLiteral("SkapAv"), user);
  }
  set(QStringLiteral("AndrDatum"), now);
  set(QStringLiteral("AndrAv"), user);
  if (TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr) set(QStringLiteral("Sameby_Id"), by->IntId());
}

void zkFamilyChangeInfoShow(const TGIS_Shape &Shp, bool bReadOnly, QLabel *lblDate, QLabel *lblUser) {
  const auto field = [&Shp](const char *name) {
    const QString f = QString::fromLatin1(name);
    return Shp.FindField(f) >= 0 ? Shp.GetFieldAsString(f) : QString();
  };
  // While editing, the labels show the present date and user, since the stored values are about to
  // be replaced.
  lblDate->setText(bReadOnly ? field("AndrDatum") : TfrmBetesland::DateText());
  lblUser->setText(bReadOnly ? field("AndrAv") : zkDefs ? zkDefs->UserName() : QString());
}
