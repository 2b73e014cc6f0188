/*
 * Compares two themes and writes one out as a section of INI lines; neither step changes a theme.
 */
#include "map/zkTheme.h"

namespace {

bool sameThemeText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace


bool TzkTheme::IsSame(const TzkTheme &T) const {
  if (!sameThemeText(FstrName, T.FstrName) || !sameThemeText(FstrWhere, T.FstrWhere)) return false;
  // File "a.shp" with sub-name "roads" matches file "a.shp roads", whichever side holds the longer
  // form. Two themes with the same file match even when their sub-names differ.
  return sameThemeText(FstrFN, T.FstrFN) || sameThemeText(FstrFN, T.FstrFN + QLatin1Char(' ') + T.FstrSubName) ||
         sameThemeText(T.FstrFN, FstrFN + QLatin1Char(' ') + FstrSubName);
}

bool TzkTheme::Save(QStringList &lstStr) const {
  if (FstrFN.isEmpty()) return false;
  // A hidden theme is written as "Remove" unless its origin is toCurOnly, which gives "False".
  // Scales become whole numbers without an exponent, so 2500.4 is written as 2500.
  lstStr << QLatin1Char('[') + FstrName + QLatin1Char(']') << QStringLiteral("  Path=") + FstrFN
         << QStringLiteral("  SubName=") + FstrSubName << QStringLiteral("  Avl=") + FstrAVL
         << (FbVisible ? QStringLiteral("  Visible=True")
                       : FThmOrigin != toCurOnly ? QStringLiteral("  Visible=Remove") : QStringLiteral("  Visible=False"))
         << QStringLiteral("  Where=") + FstrWhere << QStringLiteral("  ScaleMin=") + QString::asprintf("%.0f", FdScaleMin)
         << QStringLiteral("  ScaleMax=") + QString::asprintf("%.0f", FdScaleMax) << QStringLiteral("  LabelFld=") + FstrLabFld
         << QStringLiteral("  Transparent=") + FstrTransparent
         << (FbShowLeg ? QStringLiteral("  ShowLeg=True") : QStringLiteral("  ShowLeg=False"));
  return true;
}
