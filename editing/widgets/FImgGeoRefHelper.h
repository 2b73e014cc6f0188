#pragma once
// The picture of the image georeferencing window, floating translucently over the map: a
// frameless, stay-on-top tool window laid over the map window, whose image is placed by the
// two-point similarity fit of its control points A and B. Dragging A moves the whole picture;
// dragging B stretches and turns it about A. SaveImg writes the picture as it lies on the map
// into an axis-parallel raster with its world file and projection file.
//
// Where the window system will not place a window over another (Wayland), the picture is a
// child of the map window instead, drawn over the map with the same opacity; positions are then
// the same in both (see OverlayIsChild).
#include "editing/zkMKM.h"
#include "kit/GisLayerHandle.h"
#include "kit/GisTypes.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class TGIS_Layer;
class TGIS_Shape;
class TGIS_ViewerWnd;

enum TzkImgGeoRefStep { igrStep1, igrStep2, igrStep3, igrStep4 };
using TzkImgGeoRefStepSetEvent = std::function<void(TzkImgGeoRefStep)>;
using TzkImgGeoRefStepGetEvent = std::function<TzkImgGeoRefStep()>;
using TzkShowMsgEvent = std::function<void(const QString &)>;

// The name of the in-memory layer of the control-point markers.
inline constexpr char kImgGeoRefLayerName[] = "$ImgGeoRefLayPoly";

// The world file's extension for an image extension ("png" → "pgw"; "w" for any other).
QString zkWorldFileExt(const QString &sImgExt);
// The world files to write beside an image: zkWorldFileExt's, and where that is "w" also the
// one GDAL reads, first and last letter and "w" ("gif" → "gfw", "jpeg" → "jgw").
QStringList zkWorldFileExts(const QString &sImgExt);

class TfrmImgGeoRefHelper : public QWidget {
  Q_OBJECT
public:
  explicit TfrmImgGeoRefHelper(QWidget *Owner = nullptr);
  ~TfrmImgGeoRefHelper() override;

  // Whether the picture goes into the map window as a child (the platform places no window over
  // another) rather than into a window of its own.
  static bool OverlayIsChild();

  // Binds the picture to the map window; bChild makes it a child of the map window.
  void SetViewerWnd(TGIS_ViewerWnd *Viewer, bool bChild = OverlayIsChild());
  TGIS_ViewerWnd *ViewerWnd() const { return FViewerWnd.data(); }
  // Loads the picture; false (and no picture) when the file cannot be read.
  bool LoadImage(const QString &sPath);
  const QImage &Image() const { return FImage; }
  // The opacity of the picture, 0..255.
  void SetAlphaBlendValue(int iAlpha);
  int AlphaBlendValue() const { return FiAlpha; }

  // The first placement, when the picture has none yet (GPCount 0 in step 2): 80 % of the map
  // window, centred, A at its upper-left and B at its lower-right corner.
  void PlaceFirst();
  // Writes the picture as it lies on the map by the extension of sFN (.bmp, .gif, .png, .jpg,
  // .jpeg) with its world files (zkWorldFileExts) and ".prj", all or none; the written image
  // path, empty for another extension. Throws Exception with the cause when the files cannot be made.
  QString SaveImg(const QString &sFN);
  // A and B lie closer than 15 image pixels.
  bool GPToCloose() const;
  // A and B lie on one screen row or column, so the world file's scale cannot be taken from them.
  bool GPOnOneLine() const;
  void ShowMsg(const QString &sMsg);
  // The markers of A and B lose their geometry.
  void ClearMarkers();
  // Mouse and drawing only over the picture in steps 2 and 3; the map takes the rest.
  void UpdateMask();

  int GPCount() const { return FiGPCount; }
  // Back to 0, the next paint in step 2 places the picture anew.
  void SetGPCount(int Value) {
    FiGPCount = Value;
    if (Value == 0) FbPlaced = false;
  }
  // The three screen corners (upper-left, upper-right, lower-left) in the window's pixels.
  const std::array<QPoint, 3> &Dst() const { return FpntDst; }
  QPoint GPAImg() const { return FpntGPAImg; }
  QPoint GPBImg() const { return FpntGPBImg; }
  QPoint GPAScreen() const { return FpntGPAScreen; }
  QPoint GPBScreen() const { return FpntGPBScreen; }
  TGIS_Point GPAWorld() const { return FpntGPAWorld; }
  TGIS_Point GPBWorld() const { return FpntGPBWorld; }
  const TzkTransform &Transform() const { return FTransform; }
  // A point of the window in the map window's pixels.
  QPoint WindowToViewer(const QPoint &pnt) const;

  TzkShowMsgEvent OnShowMsg;
  TzkImgGeoRefStepGetEvent OnStepGet;
  TzkImgGeoRefStepSetEvent OnStepSet;
  QPointer<QWidget> FormMaster;
  // The control points' layer of the viewer and its two marker shapes (used only while the
  // viewer still holds that layer).
  TGIS_LayerHandle LayerGP;
  TGIS_Shape *ShapeGPA = nullptr;
  TGIS_Shape *ShapeGPB = nullptr;
  QPointer<QLabel> imgMap;
  QPointer<QLabel> imgImg;

  QWidget *pbImg = nullptr;

  // The paint box's mouse (window pixels), also for synthetic input.
  void pbImgMouseDown(Qt::MouseButton Button, const QPoint &pnt);
  void pbImgMouseMove(const QPoint &pnt);
  void pbImgMouseUp(Qt::MouseButton Button, const QPoint &pnt);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  TzkImgGeoRefStep step() const { return OnStepGet ? OnStepGet() : igrStep1; }
  void pbImgPaint();
  void refit();
  void cornersFromFit();
  void refitAndRepaint();
  void worldOf(const QPoint &pntScreen, TGIS_Point &pntWorld, TGIS_Shape *shp);
  void magnify(const QPoint &pnt);
  void toFront();
  bool markersAlive() const;

  QPointer<TGIS_ViewerWnd> FViewerWnd;
  QImage FImage;
  std::array<QPoint, 3> FpntDst{};
  bool FbMapMouseDown = false;
  QPoint FpntDown;
  int FiGPCount = 0;
  bool FbPlaced = false;
  QPoint FpntGPAImg, FpntGPBImg;
  QPoint FpntGPAScreen, FpntGPBScreen;
  TGIS_Point FpntGPAWorld{}, FpntGPBWorld{};
  TzkTransform FTransform;
  int FiAlpha = 255;
};
