#pragma once
// A registered window that re-reads the map's layers when the table of contents switches which are
// shown; the table of contents calls it on every such window that is visible.
class QObject;

class TzkFormActivate {
public:
  virtual ~TzkFormActivate() = default;
  // Sender is the table of contents' tree.
  virtual void FormActivate(QObject *Sender) = 0;
};
