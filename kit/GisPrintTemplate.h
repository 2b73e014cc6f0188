#pragma once
// Print templates: the page layout of a printed map, read from a text file, and the template
// print object that binds it to a viewer and to what the page shows (texts, map extents, legend
// and scale-bar controls).
//
// File: the first line is "[TatukGIS PrintTemplate]"; then one item a line, "NAMEn=values"
// (names without regard to case, blanks around values allowed, blank lines ignored):
//   TEXTn=l,t,r,b,justification,colour,font,size,style   LeftJustify/Center/RightJustify; size in
//                                                        points; style Normal/Bold/Italic/
//                                                        Underline/StrikeOut (joined by "+")
//   BOXn=l,t,r,b,colour                                  a filled rectangle
//   MAPn=l,t,r,b                                         map n
//   SCALEn=l,t,r,b  LEGENDn=l,t,r,b                      scale bar n (of map n, else map 1),
//                                                        legend n
//   GRAPHICn=l,t,r,b,"path"                              a picture scaled into the box
// A position is a length such as "*0.75cm" (a leading "*" allowed; cm, mm or in; "." as the
// decimal separator): a positive value from the page's left or top edge, a negative one
// (also "-0") from its right or bottom edge. Colours are the usual named colours (Black, Navy,
// Blue, Yellow, White, Red, ...). A line that does not follow this throws EGIS_Exception naming
// its line number and text.
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <map>
#include <vector>

class TGIS_Printable;
class TGIS_ViewerBase;

// The first line of a template file.
inline constexpr char GIS_PRINT_TEMPLATE_HEADER[] = "[TatukGIS PrintTemplate]";

enum class TGIS_TemplateItemKind { Text, Box, Map, Scale, Legend, Graphic };

// A position on the page: a length in inches from the left/top edge, or from the right/bottom
// edge when FromEnd.
struct TGIS_TemplatePosition {
  double Inches = 0;
  bool FromEnd = false;
  // Device pixels from the near edge of a page side of a length in pixels.
  double Pixels(double pageSide, double dpi) const {
    return FromEnd ? pageSide - Inches * dpi : Inches * dpi;
  }
};

struct TGIS_TemplateItem {
  TGIS_TemplateItemKind Kind = TGIS_TemplateItemKind::Box;
  int Index = 1;
  int Line = 0;  // in the file, from 1
  TGIS_TemplatePosition Left, Top, Right, Bottom;
  // Text: alignment, colour, font and style; Box: fill colour; Graphic: path.
  Qt::Alignment Align = Qt::AlignLeft;
  QColor Color = Qt::black;
  QString FontName;
  double FontSize = 10;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  QString Path;

  // The item's rectangle on a page of a size in device pixels (empty when the page is too
  // small for it).
  QRectF Rect(const QSizeF &page, double dpi) const;
};

// Parses a template text; source names the file in errors. Throws EGIS_Exception.
std::vector<TGIS_TemplateItem> GisParsePrintTemplate(const QString &text, const QString &source = {});

// A colour by its name (case ignored); invalid when unknown.
QColor GisNamedColor(const QString &name);

class TGIS_TemplatePrint {
public:
  explicit TGIS_TemplatePrint(TGIS_ViewerBase *viewer = nullptr) : viewer_(viewer) {}

  MIRVALO_PROPERTY(TGIS_ViewerBase *, GIS_Viewer, viewer_)

  QString TemplatePath() const { return path_; }
  // Reads a template file; throws EGIS_Exception when it cannot be read or a line is wrong
  // (the template keeps what it had then).
  void SetTemplatePath(const QString &path);
  // Takes a template from its text.
  void SetTemplateText(const QString &text, const QString &source = {});
  const std::vector<TGIS_TemplateItem> &Items() const { return items_; }
  // The item of a kind and number, or null.
  const TGIS_TemplateItem *Item(TGIS_TemplateItemKind kind, int index) const;

  // Text of text box i (from 1); empty until set.
  QString Text(int i) const;
  void SetText(int i, const QString &text) { texts_[i] = text; }
  // What map i shows: the extent set, else the viewer's visible extent (empty without a viewer).
  TGIS_Extent MapExtent(int i) const;
  void SetMapExtent(int i, const TGIS_Extent &extent) { extents_[i] = extent; }
  // Legend and scale-bar controls (not owned); null when none is set.
  const TGIS_Printable *Legend(int i) const;
  void SetLegend(int i, const TGIS_Printable *legend) { legends_[i] = legend; }
  const TGIS_Printable *Scale(int i) const;
  void SetScale(int i, const TGIS_Printable *scale) { scales_[i] = scale; }
  // The picture path of graphic i, from its line; empty when there is no such line.
  QString Graphic(int i) const;

private:
  TGIS_ViewerBase *viewer_;
  QString path_;
  std::vector<TGIS_TemplateItem> items_;
  std::map<int, QString> texts_;
  std::map<int, TGIS_Extent> extents_;
  std::map<int, const TGIS_Printable *> legends_;
  std::map<int, const TGIS_Printable *> scales_;
};
