// The style module's sections as the drawer sees them.
#include "GisRenderer.h"

#include "GisLayerVector.h"
#include "GisParams.h"
#include "GisShape.h"

namespace {

TGIS_DrawSize drawSize(const TGIS_ParamSize &s) {
  if (!s.IsField()) return TGIS_DrawSize::Kit(s.Value());
  TGIS_DrawSize d;
  d.Field = s.Field();
  d.Value = s.Factor();
  switch (s.Unit()) {
  case TGIS_SizeUnit::Metres: d.Units = TGIS_DrawSize::Unit::Metres; break;
  case TGIS_SizeUnit::Points: d.Units = TGIS_DrawSize::Unit::Points; break;
  case TGIS_SizeUnit::Pixels: d.Units = TGIS_DrawSize::Unit::Pixels; break;
  case TGIS_SizeUnit::Radians: d.Units = TGIS_DrawSize::Unit::Radians; break;
  }
  return d;
}

TGIS_DrawStyle drawStyle(const TGIS_ParamsSectionVector &p) {
  TGIS_DrawStyle s;
  s.Visible = p.Visible;
  s.Query = p.Query;
  s.MinScale = p.MinScale;
  s.MaxScale = p.MaxScale;

  s.Area.Color = p.Area.Color;
  s.Area.Pattern = int(p.Area.Pattern);
  s.Area.OutlineColor = p.Area.OutlineColor;
  s.Area.OutlineBackColor = p.Area.OutlineBackColor;
  s.Area.OutlineWidth = drawSize(p.Area.OutlineWidth);
  s.Area.OutlineStyle = int(p.Area.OutlineStyle);
  s.Area.Symbol = p.Area.Symbol;
  s.Area.SymbolSize = drawSize(p.Area.SymbolSize);
  s.Area.SymbolGap = drawSize(p.Area.SymbolGap);

  s.Line.Color = p.Line.Color;
  s.Line.Width = drawSize(p.Line.Width);
  s.Line.Style = int(p.Line.Style);
  s.Line.OutlineColor = p.Line.OutlineColor;
  s.Line.OutlineWidth = drawSize(p.Line.OutlineWidth);
  s.Line.OutlineStyle = int(p.Line.OutlineStyle);
  s.Line.Symbol = p.Line.Symbol;
  s.Line.SymbolGap = drawSize(p.Line.SymbolGap);
  s.Line.SymbolRotate = drawSize(p.Line.SymbolRotate);

  s.Marker.Style = int(p.Marker.Style);
  s.Marker.Size = drawSize(p.Marker.Size);
  s.Marker.Color = p.Marker.Color;
  s.Marker.Pattern = int(p.Marker.Pattern);
  s.Marker.OutlineColor = p.Marker.OutlineColor;
  s.Marker.OutlineWidth = p.Marker.OutlineStyle == TGIS_PenStyle::Clear ? TGIS_DrawSize::Kit(0)
                                                                        : drawSize(p.Marker.OutlineWidth);
  s.Marker.Symbol = p.Marker.Symbol;
  s.Marker.SymbolRotate = drawSize(p.Marker.SymbolRotate);

  const TGIS_ParamsLabels &l = p.Labels;
  s.Labels.Visible = l.Visible;
  s.Labels.Field = l.Field;
  s.Labels.Value = l.Value;
  s.Labels.Color = l.FontColor;
  s.Labels.FontName = l.FontName;
  s.Labels.FontSize = l.FontSize;
  s.Labels.Position = int(l.Position);
  s.Labels.Alignment = int(l.Alignment);
  s.Labels.Pattern = int(l.Pattern);
  s.Labels.BackColor = l.Color;
  s.Labels.OutlineColor = l.OutlineStyle == TGIS_PenStyle::Clear ? TGIS_Color(0) : l.OutlineColor;
  s.Labels.Duplicates = l.Duplicates;
  // A label that may overlap others takes no part in collision removal.
  s.Labels.Allocator = l.Allocator && !l.Overlap;
  return s;
}

} // namespace

std::vector<TGIS_DrawStyle> GisLayerDrawStyles(const TGIS_LayerVector &layer) {
  std::vector<TGIS_DrawStyle> out;
  const TGIS_ParamsList *list = layer.ParamsList();
  if (!list) return {TGIS_DrawStyle()};
  for (int i = 0; i < list->Count(); ++i)
    if (const TGIS_ParamsSectionVector *v = list->ItemsVector(i)) out.push_back(drawStyle(*v));
  if (out.empty()) out.emplace_back();
  return out;
}

bool GisShapeDrawStyle(const TGIS_Shape &shape, TGIS_DrawStyle &style) {
  const TGIS_ParamsSectionVector *p = shape.Params();
  if (!p || (shape.Layer() && shape.Layer()->IgnoreShapeParams())) return false;
  style = drawStyle(*p);
  return true;
}
