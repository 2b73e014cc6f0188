#pragma once
// The kit's formats' one registration with the layer factory (kit/GisLayerFactory.h): the readers
// of outside files, databases and map services and the raster kinds, in the order their file
// filters are offered, with the viewer's drawer of pixel layers and the legend's lister of map
// service layers. Every program's main calls it before it makes a layer; until then the factory
// refuses every request with an error that says so. Calling it again does nothing.
void GisRegisterKitFormats();
