#pragma once
// What the plan definitions give the plan's units: the shared season and land-type tables, the
// paths and captions of grazing-land files, the layer kinds of a plan, the land-type style, and
// the program services the plan reaches (filled in by the program, so that tests and tools can
// run the plan without a main window).
#include "plan/zkArstider.h"

#include <QString>

#include <functional>
#include <memory>

class TGIS_Layer;
class TGIS_LayerVector;
class TzkSameBy;
class TzkSameByar;
class TzkCoordinateSystem;


class TzkRBPDefsPlan {
public:
  // Program-wide tables, made on first use; their rows never change.
  static TzkArstider &Arstider();
  static TzkBetesLandsTyper &BetesLandsTyper();
  // The samebyar of the context, else a list of the plan's own.
  static TzkSameByar &SameByar();

  // root + "/" + type token + "/" + type token + "_" + season token + ".shp".
  static QString BetesLandPath(const QString &sRoot, const TzkBetesLandsTyp &typ, const TzkArstid &at);
  static QString BetesLandPath(const QString &sRoot, TBeteslandsTyp typ, TArsTid at);
  // "Kärn/Vårvinter"; empty unless both type and season are found from the layer.
  static QString BetesLandsLayerCaption(const TGIS_Layer *lay);
  // The image folder of an inventory-point layer (its folder + "/Punkter.img"), and of a plan root
  // (root + "/Punkter/Punkter.img").
  static QString InvPktDir(const TGIS_Layer &layInvPkt);
  static QString InvPktDirOfRoot(const QString &sRootDir);
  static QString InvPktPath(const QString &sRootDir);
  // The compiled plan of a sameby: DataRoot/ByarData/<ExtId>/BetesL_Indeln, each folder found in
  // any letter case (copies from Windows spell it as they like); a folder not there as written.
  static QString ByPlanFolder(const QString &sDataRoot, const QString &sExtId);

  // A point layer with "Namn", "Yta" and "BetesTyp".
  static bool LayerIsInvPunkt(const TGIS_Layer *lay);
  // A vector layer with "Sameby_Id" named "$SameBy=..." or a polygon layer with a scope.
  static bool LayerIsSameBy(const TGIS_Layer *lay);
  // A polygon layer with "StartDat" and "SlutDat".
  static bool LayerIsBetMarHist(const TGIS_Layer *lay);

  // Styles a grazing-land layer from its land type: transparency, legend caption, colour and
  // pattern, area shown in the legend; key and core areas also get the sections of the cause
  // codes (rest grazing, difficult passage, facility). The first section stays current.
  static void AssignBetesLandProp(TGIS_LayerVector *lay, const TzkBetesLandsTyp &typ);
  // A vector file opened through the kit's layer factory; null when it is no vector layer or
  // does not open.
  static std::unique_ptr<TGIS_LayerVector> OpenVectorLayer(const QString &sPath);
  // Gives a layer its reference system through the context (or the core's rule).
  static void LayerProjectionSet(TGIS_Layer &lay);
};
