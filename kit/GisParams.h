#pragma once
// Style sections of layers and shapes. Placeholder classes: the style module fills them in
// (Query, Legend, Visible, scale range, Area/Line/Marker/Labels). Layers and shapes hold them
// through std::unique_ptr, so the classes must stay complete here and copyable.

class TGIS_ParamsSection {
public:
  virtual ~TGIS_ParamsSection() = default;
};

// One style section of a vector layer, also a shape's own drawing section.
class TGIS_ParamsSectionVector : public TGIS_ParamsSection {};

// The sections of a layer; the first always exists and one is current.
class TGIS_ParamsList {
public:
  virtual ~TGIS_ParamsList() = default;
};
