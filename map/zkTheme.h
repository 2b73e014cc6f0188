#pragma once
// The description of a theme to add to the table of contents, and its INI form.
#include <QString>
#include <QStringList>

enum TzkThmOrigin { toCurOnly, toCurPot, toPotOnly };

class TzkTheme {
public:
  QString Name() const { return FstrName; }
  void SetName(const QString &Value) { FstrName = Value; }
  QString SubName() const { return FstrSubName; }
  void SetSubName(const QString &Value) { FstrSubName = Value; }
  QString FN() const { return FstrFN; }
  void SetFN(const QString &Value) { FstrFN = Value; }
  QString AVL() const { return FstrAVL; }
  void SetAVL(const QString &Value) { FstrAVL = Value; }
  QString Where() const { return FstrWhere; }
  void SetWhere(const QString &Value) { FstrWhere = Value; }
  QString Transparent() const { return FstrTransparent; }
  void SetTransparent(const QString &Value) { FstrTransparent = Value; }
  QString LabFld() const { return FstrLabFld; }
  void SetLabFld(const QString &Value) { FstrLabFld = Value; }
  int Level() const { return FiLevel; }
  void SetLevel(int Value) { FiLevel = Value; }
  bool Visible() const { return FbVisible; }
  void SetVisible(bool Value) { FbVisible = Value; }
  bool ShowLeg() const { return FbShowLeg; }
  void SetShowLeg(bool Value) { FbShowLeg = Value; }
  double ScaleMin() const { return FdScaleMin; }
  void SetScaleMin(double Value) { FdScaleMin = Value; }
  double ScaleMax() const { return FdScaleMax; }
  void SetScaleMax(double Value) { FdScaleMax = Value; }
  TzkThmOrigin ThmOrigin() const { return FThmOrigin; }
  void SetThmOrigin(TzkThmOrigin Value) { FThmOrigin = Value; }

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
