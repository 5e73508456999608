/*
 * Browser control: creating reports failure, and closing and navigating do nothing.
 */
#include "player/mainframe/CustomControls.h"

CCefBrowserUI::CCefBrowserUI(QWidget* parent) : uikit::CContainerUI(parent) {}

bool CCefBrowserUI::CreateBrowser() { return false; }

void CCefBrowserUI::CloseBrowser(bool) {}

void CCefBrowserUI::Navigate(const QString&) {}
