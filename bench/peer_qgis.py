#!/usr/bin/env python3
"""The peer figures of the benches, through QGIS's Python bindings (Debian's python3-qgis), headless.

  peer_qgis.py [--frames N] [--output out.png] WIDTH HEIGHT XMIN YMIN XMAX YMAX FILE...

bench_render and bench_tools_render: polygon shapefiles drawn with its parallel map renderer in
the benches' style (grey fill, 1 px black outline, antialiased, white background). The files are
opened once; prints the best time of N frames in seconds. With --output the last frame is saved
as a PNG.

  peer_qgis.py --open FILE

bench_file_layers: a shapefile opened as a layer and every feature read with its geometry and
attributes, once, in this process; prints the seconds and the feature count.
"""
import argparse
import os
import sys
import time

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from qgis.core import (QgsApplication, QgsFillSymbol, QgsMapRendererParallelJob, QgsMapSettings,
                       QgsRectangle, QgsSingleSymbolRenderer, QgsVectorLayer, QgsVertexId)
from qgis.PyQt.QtCore import QSize
from qgis.PyQt.QtGui import QColor


def open_side(path):
    start = time.perf_counter()
    layer = QgsVectorLayer(path, "open", "ogr")
    if not layer.isValid():
        sys.exit("peer_qgis.py: cannot open " + path)
    count = 0
    total = 0.0
    for feature in layer.getFeatures():
        geometry = feature.geometry().constGet()
        total += geometry.vertexAt(QgsVertexId(0, 0, 0)).x() if geometry else 0.0
        total += len(feature.attributes())
        count += 1
    print("%.6f %d" % (time.perf_counter() - start, count))
    return total


def draw(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--frames", type=int, default=1)
    parser.add_argument("--output")
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    parser.add_argument("xmin", type=float)
    parser.add_argument("ymin", type=float)
    parser.add_argument("xmax", type=float)
    parser.add_argument("ymax", type=float)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)

    layers = []
    for i, path in enumerate(args.files):
        layer = QgsVectorLayer(path, "layer%d" % i, "ogr")
        if not layer.isValid():
            sys.exit("peer_qgis.py: cannot open " + path)
        symbol = QgsFillSymbol.createSimple({"color": "192,192,192,255", "outline_color": "0,0,0,255",
                                             "outline_width": "1", "outline_width_unit": "Pixel"})
        layer.setRenderer(QgsSingleSymbolRenderer(symbol))
        layers.append(layer)

    settings = QgsMapSettings()
    settings.setLayers(list(reversed(layers)))   # the top layer comes first
    settings.setOutputSize(QSize(args.width, args.height))
    settings.setOutputDpi(96)
    settings.setExtent(QgsRectangle(args.xmin, args.ymin, args.xmax, args.ymax))
    settings.setBackgroundColor(QColor(255, 255, 255))
    settings.setFlag(QgsMapSettings.Antialiasing, True)

    best = float("inf")
    job = None
    for _ in range(max(1, args.frames)):
        start = time.perf_counter()
        job = QgsMapRendererParallelJob(settings)
        job.start()
        job.waitForFinished()
        best = min(best, time.perf_counter() - start)
    if args.output and not job.renderedImage().save(args.output, "PNG"):
        sys.exit("peer_qgis.py: cannot write " + args.output)
    print("%.4f" % best)


def main():
    QgsApplication.setPrefixPath("/usr", True)
    app = QgsApplication([], False)   # no GUI
    app.initQgis()
    # What QGIS made goes with the function that made it, before QGIS shuts down: left to
    # Python's own teardown after exitQgis it crashes the interpreter on its way out.
    if len(sys.argv) == 3 and sys.argv[1] == "--open":
        open_side(sys.argv[2])
    else:
        draw(sys.argv[1:])
    app.exitQgis()


if __name__ == "__main__":
    main()
