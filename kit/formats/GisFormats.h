#pragma once
// The outside formats' one registration with the layer factory (kit/GisLayerFactory.h), in the
// order their file filters are offered. It runs by itself before main in every program that links
// this library: the library's link interface names GisFormatsRegistrationAnchor as undefined
// (kit/formats/CMakeLists.txt), so the linker always takes in the unit that registers, whichever
// of the formats the program itself uses. Calling it again does nothing.
void GisRegisterKitFormats();

extern "C" int GisFormatsRegistrationAnchor;
