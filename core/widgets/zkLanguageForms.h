#pragma once
// The translation of windows in a language: the table walk by window and component name, and the
// routines of the windows that have their own.
#include "platform/widgets/QtWidgetsFwd.h"
class TzkLanguage;

class TzkLanguageForms {
public:
  explicit TzkLanguageForms(TzkLanguage &Lang) : FLang(Lang) {}

  // Translates one window; always true. The eight windows with a routine of their own (by exact
  // class name: TfrmControls, TfrmLayerSaveAs, TfrmLayerSQLWhere, TfrmWMSFeatureInfo, TfrmGPS,
  // TfrmFITExp2Shape, TfrmTimeSerie, TfrmVAzaVeza) go to that routine and are never walked;
  // every other window gets its caption and its components' texts from the table by objectName.
  // Only non-empty texts are applied; anything without a key keeps its design text.
  bool LocalizeForm(QWidget *frm);

  // The dedicated routines. Each reads the language itself and sets its window's texts in Swedish
  // or English. A window that lacks a named component simply gets no text for it; Txt* fields are
  // written as Qt properties of the window (declare them with Q_PROPERTY ... MEMBER to have them
  // land in the field). Each returns true.
  bool LocalizeFormLayerSaveAs(QWidget *frm);
  bool LocalizeFormLayerSQLWhere(QWidget *frm);
  bool LocalizeFormFeatureInfo(QWidget *frm);
  bool LocalizeFormGPS(QWidget *frm);
  bool LocalizeFormGPSCollarsImport(QWidget *frm);
  bool LocalizeFormGPSTimeSerie(QWidget *frm);
  bool LocalizeFormVAZAVEZA(QWidget *frm);

private:
  TzkLanguage &FLang;
};
