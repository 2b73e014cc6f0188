#pragma once
// The map layers of the off-road driving plan and of the facilities, as far as the rest of the
// program tells them apart.
//
// A driving-plan display layer is an in-memory copy of one table of "TKP.sqlite" under the
// database's scope: rows marked deleted (Borttag 2) are hidden, and the field ORIG_ID carries the
// object's edit action (empty after a fill). Each layer knows its database and the two other
// layers of its set, and brings its own drawing.
#include "plan/zkRBPDefs.h"
#include "kit/GisLayerVector.h"

class TzkPlanModuleDB;
class TzkRBPISDB;
class TzkTKPDB;

// Module layers are plan layers of our own: project files find them again by their class names.
class TzkPlanModuleLayer : public TzkLayer, public TzkModuleLayerIntf {
public:
  ~TzkPlanModuleLayer() override;

  // The database the layer was filled from; not owned, it learns when the layer goes.
  TzkPlanModuleDB *ModuleDB() const { return FDB; }
  void SetDB(TzkPlanModuleDB *Value) { FDB = Value; }

  // Replaces the content with the source's rows of this layer's shape of new rows that lie in the
  // source's scope, takes the source's fields, hides the rows marked deleted and empties the edit
  // actions. The source is a database table or, for the exchange, a shapefile.
  void BuildFromLayer(TGIS_LayerVector *laySrc);

protected:
  explicit TzkPlanModuleLayer(TzkPlanModuleDB *MyDB) : FDB(MyDB) {}
  // For a set's destructor: each sibling named by one of the members forgets Self in every one,
  // so that the set stays behind without it.
  template <class L, size_t N>
  static void LeaveSiblings(L *Self, L *L::*const (&Members)[N]) {
    for (L *L::*from : Members) {
      L *s = Self->*from;
      if (!s || s == Self) continue;
      for (L *L::*to : Members)
        if (s->*to == Self) s->*to = nullptr;
    }
  }
  // An empty, opened in-memory layer of the program's reference system.
  void init(const QString &sCaption, const TGIS_ShapeTypes &Shapes, TGIS_ShapeType NewShape);

private:
  TzkPlanModuleDB *FDB;
};

class TzkTKPLayer : public TzkPlanModuleLayer {
public:
  explicit TzkTKPLayer(TzkTKPDB *MyDB = nullptr);
  ~TzkTKPLayer() override;
  QString ClassName() const override { return QStringLiteral("TzkTKPLayer"); }
  TzkModuleLayerKind ModuleLayerKind() const override { return mlkTKP; }

  TzkTKPDB *DB() const;
  // The three layers of one set, this one included; not owned.
  TzkTKPLayer *layBasLed() const { return FlayBasLed; }
  TzkTKPLayer *layStracka() const { return FlayStracka; }
  TzkTKPLayer *layAtgard() const { return FlayAtgard; }
  void SetSiblings(TzkTKPLayer *BasLed, TzkTKPLayer *Stracka, TzkTKPLayer *Atgard);

private:
  TzkTKPLayer *FlayBasLed = nullptr;
  TzkTKPLayer *FlayStracka = nullptr;
  TzkTKPLayer *FlayAtgard = nullptr;
};

// "Basled": half-transparent aqua corridors without outline.
class TzkTKPLayerBasLed : public TzkTKPLayer {
public:
  explicit TzkTKPLayerBasLed(TzkTKPDB *MyDB = nullptr);
  QString ClassName() const override { return QStringLiteral("TzkTKPLayerBasLed"); }
};

// "Delsträcka": aqua lines, at their real width (BreddM) closer than 1:10 000.
class TzkTKPLayerStracka : public TzkTKPLayer {
public:
  explicit TzkTKPLayerStracka(TzkTKPDB *MyDB = nullptr);
  QString ClassName() const override { return QStringLiteral("TzkTKPLayerStracka"); }
  // The drawing sections are added on the first activation.
  void SetActive(bool active) override;
};

// "Åtgärd": every measure red, a carried-out one (UtfordDen set) green on top.
class TzkTKPLayerAtgard : public TzkTKPLayer {
public:
  explicit TzkTKPLayerAtgard(TzkTKPDB *MyDB = nullptr);
  QString ClassName() const override { return QStringLiteral("TzkTKPLayerAtgard"); }
  void SetActive(bool active) override;
};

// A facilities display layer: as the driving plan's, with four layers to a set; each lays down its
// drawing sections just before it is first drawn (a project's sections are kept).
class TzkRBPISLayer : public TzkPlanModuleLayer {
public:
  explicit TzkRBPISLayer(TzkRBPISDB *MyDB = nullptr);
  ~TzkRBPISLayer() override;
  QString ClassName() const override { return QStringLiteral("TzkRBPISLayer"); }
  TzkModuleLayerKind ModuleLayerKind() const override { return mlkRBPIS; }

  TzkRBPISDB *DB() const;
  // The four layers of one set, this one included; not owned.
  TzkRBPISLayer *layAnlaggning() const { return FlayAnlaggning; }
  TzkRBPISLayer *layFlyttLed() const { return FlayFlyttLed; }
  TzkRBPISLayer *layFlyttStracka() const { return FlayFlyttStracka; }
  TzkRBPISLayer *layAtgard() const { return FlayAtgard; }
  void SetSiblings(TzkRBPISLayer *Anlaggning, TzkRBPISLayer *FlyttLed, TzkRBPISLayer *FlyttStracka,
                   TzkRBPISLayer *Atgard);

protected:
  // Lays down the drawing sections; called before drawing while there are fewer than two.
  virtual void AddParams() {}

private:
  TzkRBPISLayer *FlayAnlaggning = nullptr;
  TzkRBPISLayer *FlayFlyttLed = nullptr;
  TzkRBPISLayer *FlayFlyttStracka = nullptr;
  TzkRBPISLayer *FlayAtgard = nullptr;
};

// "Fast anläggning": each facility type's symbol, sized by the diameter, labelled with the name.
class TzkRBPISLayerAnlaggning : public TzkRBPISLayer {
public:
  explicit TzkRBPISLayerAnlaggning(TzkRBPISDB *MyDB = nullptr);
  QString ClassName() const override { return QStringLiteral("TzkRBPISLayerAnlaggning"); }

protected:
  void AddParams() override;
};

// "Flyttled": corridors coloured by route type.
class TzkRBPISLayerFlyttLed : public TzkRBPISLayer {
public:
  explicit TzkRBPISLayerFlyttLed(TzkRBPISDB *MyDB = nullptr);
  QString ClassName() const override { return QStringLiteral("TzkRBPISLayerFlyttLed"); }

protected:
  void AddParams() override;
};

// "Delsträcka": lines, at their real width (BreddM) closer than 1:75 000.
class TzkRBPISLayerFlyttStracka : public TzkRBPISLayer {
public:
  explicit TzkRBPISLayerFlyttStracka(TzkRBPISDB *MyDB = nullptr);
  QString ClassName() const override { return QStringLiteral("TzkRBPISLayerFlyttStracka"); }

protected:
  void AddParams() override;
};

// "Åtgärd": every measure red, a carried-out one (UtfordDen set) green on top.
class TzkRBPISLayerFlyttAtgard : public TzkRBPISLayer {
public:
  explicit TzkRBPISLayerFlyttAtgard(TzkRBPISDB *MyDB = nullptr);
  QString ClassName() const override { return QStringLiteral("TzkRBPISLayerFlyttAtgard"); }

protected:
  void AddParams() override;
};
