// The browser control of a kit window ("CefBrowser" in a layout, kit class "CefBrowserUI"):
// it owns one browser whose view is a child of the control, kept at the control's place and
// visibility, and offers the operations windows use to create, navigate, reach and close
// it. The main window's "web_map" shows the map page in it.
#pragma once
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <memory>

#include "player/browser/Browser.h"
#include "player/uikit/Controls.h"

class CBrowserHandler;
class ICefBrowserHandler;

class CCefBrowserUI : public uikit::CContainerUI {
 public:
  explicit CCefBrowserUI(QWidget* parent = nullptr);
  ~CCefBrowserUI() override;

  QString GetClass() const { return QStringLiteral("CefBrowserUI"); }
  // The control itself for "CefBrowser" (without regard to case), else null.
  CCefBrowserUI* GetInterface(const QString& name);

  // Makes the client and starts the browser's creation with the stored address; the browser
  // arrives a moment later (SetBrowser). False when the client cannot be made.
  bool CreateBrowser(ICefBrowserHandler* delegate);
  // Asks the client to close its browser; nothing without a client.
  void CloseBrowser(bool force);

  // The browser (a counted reference), null until it exists; never reset afterwards.
  std::shared_ptr<browser::CBrowser> GetBrowser() const { return browser_; }
  bool HasBrowser() const { return browser_ != nullptr; }
  // The browser's page (its main frame); null without a browser or once it closed.
  QWebEnginePage* GetMainFrame() const;
  std::shared_ptr<CBrowserHandler> GetHandler() const { return handler_; }

  // Stores the address; loads nothing.
  void SetUrl(const QString& url) { url_ = url; }
  QString Url() const { return url_; }
  // Loads the stored address, when there is a browser and the address is not empty.
  void LoadUrl();
  void Navigate(const QString& url);
  void GoBack();
  void GoForward();
  void Reload();
  void ReloadIgnoreCache();

  // The control's half of the creation event: a control without a browser takes this one
  // and shows it when the control is visible; a control that has one keeps it.
  void SetBrowser(const std::shared_ptr<browser::CBrowser>& browser);

  // Where a browser view of this control goes: the whole control.
  QRect ViewRect() const { return rect(); }

  // A local path (absolute or not) or an address, as the URL the control loads.
  static QUrl AddressOf(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::shared_ptr<browser::CBrowser> browser_;
  std::shared_ptr<CBrowserHandler> handler_;
  QString url_;
};
