// The apps tab's list as the window builds it (BrowserPrefView over the real view model and
// repository): after browser events that reach the list between two layouts of the view, as a
// rescan's events do, each row the list's delegates show is the view model's row at that place.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/fakes/ui_storage.h"
#include "ui/view_models/browser_pref_view_model.h"

namespace quillbend::ui {
namespace {

using domain::BrowserType;
using fakes::WaitFor;

domain::BrowserPtr App(const std::string& name) {
  return std::make_shared<domain::Browser>(name, BrowserType::Chromium, "/usr/bin/" + name);
}

class BrowserPrefViewTest : public ::testing::Test {
 protected:
  // Call through ASSERT_NO_FATAL_FAILURE.
  void Show(const std::vector<domain::BrowserPtr>& stored) {
    for (const auto& b : db_.repo->GetBrowsers()) db_.repo->Remove(b);
    for (const auto& b : stored) ASSERT_TRUE(db_.repo->Add(b));
    vm_ = std::make_unique<BrowserPrefViewModel>(db_.repo, db_.bus);
    ASSERT_TRUE(WaitFor([&] { return vm_->Items().Count() == static_cast<int>(stored.size()); }));
    // Connected after the view model, as the window's list is: the tab is built when shown.
    tester_ = std::make_unique<QAbstractItemModelTester>(
        &vm_->Items(), QAbstractItemModelTester::FailureReportingMode::Warning);
    engine_.addImportPath("qrc:/");
    QQmlComponent component(&engine_);
    component.setData("import Quillbend\nBrowserPrefView { width: 800; height: 450 }", QUrl());
    view_.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{"viewModel", QVariant::fromValue<QObject*>(vm_.get())}})));
    ASSERT_NE(view_, nullptr) << component.errorString().toStdString();
    list_ = view_->findChild<QQuickItem*>("list");
    ASSERT_NE(list_, nullptr);
    ASSERT_EQ(Drawn(), Listed());
  }

  // What each row's delegate shows, top first, once the list has laid out what it was told.
  std::vector<QObject*> Drawn() {
    QMetaObject::invokeMethod(list_, "forceLayout");
    std::vector<QObject*> shown;
    for (int row = 0; row < list_->property("count").toInt(); ++row) {
      QQuickItem* delegate = nullptr;
      QMetaObject::invokeMethod(list_, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate),
                                Q_ARG(int, row));
      shown.push_back(delegate ? delegate->property("item").value<QObject*>() : nullptr);
    }
    return shown;
  }
  std::vector<QObject*> Listed() {
    std::vector<QObject*> rows;
    for (const auto& row : vm_->Items().Items()) rows.push_back(row.get());
    return rows;
  }
  static std::vector<std::string> Commands(const std::vector<QObject*>& rows) {
    std::vector<std::string> commands;
    for (QObject* row : rows) {
      commands.push_back(row ? row->property("Command").toString().toStdString() : "(none)");
    }
    return commands;
  }

  fakes::TempRepo db_;
  std::unique_ptr<BrowserPrefViewModel> vm_;
  std::unique_ptr<QAbstractItemModelTester> tester_;
  QQmlEngine engine_;
  std::unique_ptr<QQuickItem> view_;
  QQuickItem* list_ = nullptr;
};

// Given apps listed (the second one selected and deleted in one case), browser events and a
// load's refill reaching the list one after the other before it lays itself out again should
// leave every delegate showing the row at its place: none shown twice, none left out.
TEST_F(BrowserPrefViewTest, DelegatesShowTheListedRowsAfterChangesBetweenTwoLayouts) {
  const auto alpha = App("alpha"), bravo = App("bravo"), charlie = App("charlie");
  const auto delta = App("delta"), echo = App("echo");
  application::IRepo& repo = *db_.repo;
  const auto refill = [&] {
    QSignalSpy reset(&vm_->Items(), &QAbstractItemModel::modelReset);
    vm_->LoadAsync();
    ASSERT_TRUE(WaitFor([&] { return reset.count() == 1; }));
  };
  struct Case {
    const char* name;
    bool delete_second_row;
    std::function<void()> changes;
  };
  const Case cases[] = {
      {"a rescan lists the deleted app again and a new one", true,
       [&] {
         repo.Add(bravo);
         repo.Add(delta);
       }},
      {"two apps installed", false,
       [&] {
         repo.Add(delta);
         repo.Add(echo);
       }},
      {"an app uninstalled and two installed", false,
       [&] {
         repo.Remove(alpha);
         repo.Add(delta);
         repo.Add(echo);
       }},
      {"an app installed and another uninstalled", false,
       [&] {
         repo.Add(delta);
         repo.Remove(charlie);
       }},
      {"a load's refill, then an app installed", false,
       [&] {
         refill();
         repo.Add(delta);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Show({alpha, bravo, charlie}));
    if (c.delete_second_row) {
      vm_->SetSelection(vm_->Items().At(1));
      vm_->HandleDeleteClicked();
      ASSERT_TRUE(WaitFor([&] { return repo.GetBrowsers().size() == 2; }));
      ASSERT_EQ(Drawn(), Listed());
    }
    ASSERT_NO_FATAL_FAILURE(c.changes());
    const std::vector<QObject*> drawn = Drawn();
    const std::vector<QObject*> listed = Listed();
    EXPECT_EQ(drawn, listed) << "drawn: " << ::testing::PrintToString(Commands(drawn))
                             << "\nlisted: " << ::testing::PrintToString(Commands(listed));
    view_.reset();
    tester_.reset();
    vm_.reset();
  }
}

}  // namespace
}  // namespace quillbend::ui
