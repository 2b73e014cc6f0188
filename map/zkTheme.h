#pragma once
// The description of a theme to add to the table of contents, and its INI form.
#include "platform/Property.h"

#include <QString>
#include <QStringList>

enum TzkThmOrigin { toCurOnly, toCurPot, toPotOnly };

class TzkTheme {
public:
  MIRVALO_PROPERTY(QString, Name, FstrName)
  MIRVALO_PROPERTY(QString, SubName, FstrSubName)
  MIRVALO_PROPERTY(QString, FN, FstrFN)
  MIRVALO_PROPERTY(QString, AVL, FstrAVL)
  MIRVALO_PROPERTY(QString, Where, FstrWhere)
  MIRVALO_PROPERTY(QString, Transparent, FstrTransparent)
  MIRVALO_PROPERTY(QString, LabFld, FstrLabFld)
  MIRVALO_PROPERTY(int, Level, FiLevel)
  MIRVALO_PROPERTY(bool, Visible, FbVisible)
  MIRVALO_PROPERTY(bool, ShowLeg, FbShowLeg)
  MIRVALO_PROPERTY(double, ScaleMin, FdScaleMin)
  MIRVALO_PROPERTY(double, ScaleMax, FdScaleMax)
  MIRVALO_PROPERTY(TzkThmOrigin, ThmOrigin, FThmOrigin)

  // Same name and where-text (ignoring case), and the same data file, or one's file equal to the
  // other's file + " " + sub-name.
  bool IsSame(const TzkTheme &T) const;
  // Appends the theme's INI-form lines; false (nothing added) without a data file.
  bool Save(QStringList &lstStr) const;

private:
  QString FstrName;
  QString FstrSubName;
  QString FstrFN;
  QString FstrAVL;
  QString FstrWhere;
  QString FstrTransparent;
  QString FstrLabFld;
  int FiLevel = 0;
  bool FbVisible = false;
  bool FbShowLeg = false;
  double FdScaleMin = 0;
  double FdScaleMax = 0;
  TzkThmOrigin FThmOrigin = toPotOnly;
};
