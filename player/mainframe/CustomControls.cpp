#include "player/mainframe/CustomControls.h"

CChannelViewUI::CChannelViewUI(QWidget* parent) : uikit::CSliderUI(parent) {
  SetMinValue(0);
  SetMaxValue(86400);
}

CCefBrowserUI::CCefBrowserUI(QWidget* parent) : uikit::CContainerUI(parent) {}

bool CCefBrowserUI::CreateBrowser() { return false; }

void CCefBrowserUI::CloseBrowser(bool) {}

void CCefBrowserUI::Navigate(const QString&) {}
