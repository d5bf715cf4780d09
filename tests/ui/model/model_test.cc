/*
 * Checks the error store that Model offers its subclasses. SetError keeps one text per property
 * name and replaces any earlier one. ClearError always raises ErrorsChanged, even for a name with
 * nothing stored, and HasErrors stays true while any name still holds an error. ErrorModel
 * re-exports the protected SetError and ClearError so the tests can call them. The last test pins
 * the order of notices around a HasErrors flip: PropertyChanging while the flag still reads false,
 * then HasErrorsChanged, then PropertyChanged with the flag already true.
 */
#include "ui/model/model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

namespace quillbend::ui {
namespace {

// Opens the subclass-only error operations to the tests.
class ErrorModel : public Model {
 public:
  using Model::ClearError;
  using Model::SetError;
};

// Two SetError calls on one name give two ErrorsChanged notices, each with the name as first
// argument, but only one HasErrorsChanged, because the flag goes from false to true just once.
TEST(ModelTest, SetErrorStoresOneTextPerPropertyAndRaisesHasErrors) {
  ErrorModel model;
  QSignalSpy errors(&model, &Model::ErrorsChanged);
  QSignalSpy has_errors(&model, &Model::HasErrorsChanged);

  model.SetError("Pattern", "first");
  model.SetError("Pattern", "second");

  EXPECT_TRUE(model.HasErrors());
  // The second text replaces the first instead of being appended, so the list holds exactly one
  // entry.
  EXPECT_EQ(model.GetErrors("Pattern"), QStringList{"second"});
  EXPECT_EQ(errors.count(), 2);
  EXPECT_EQ(errors.at(0).at(0).toString(), "Pattern");
  EXPECT_EQ(has_errors.count(), 1);  // no notice when the flag stays true
}

TEST(ModelTest, GetErrorsIsEmptyForEmptyOrUnknownNames) {
  ErrorModel model;
  model.SetError("Pattern", "bad");
  // An empty literal and a null QString both find nothing, just as a name that was never set does.
  EXPECT_TRUE(model.GetErrors("").isEmpty());
  EXPECT_TRUE(model.GetErrors(QString()).isEmpty());
  EXPECT_TRUE(model.GetErrors("Name").isEmpty());
}

TEST(ModelTest, ClearErrorAlwaysNotifiesAndKeepsHasErrorsWhileOthersRemain) {
  ErrorModel model;
  model.SetError("Pattern", "bad");
  model.SetError("Name", "bad too");
  // The spy is attached after the setup, so the two SetError notices are not counted.
  QSignalSpy errors(&model, &Model::ErrorsChanged);

  model.ClearError("Template");  // nothing stored under it
  model.ClearError("Pattern");
  // Clearing Template, which held nothing, still notifies, so both calls count and the first
  // notice names Template.
  EXPECT_EQ(errors.count(), 2);
  EXPECT_EQ(errors.at(0).at(0).toString(), "Template");
  // Name still holds an error, so HasErrors stays true until that name is cleared too.
  EXPECT_TRUE(model.HasErrors());

  model.ClearError("Name");
  EXPECT_FALSE(model.HasErrors());
  EXPECT_TRUE(model.GetErrors("Name").isEmpty());
}

// Each handler records the flag at the moment its signal fires, which shows the store happens
// between PropertyChanging and PropertyChanged.
TEST(ModelTest, ChangingNoticeComesBeforeTheStoreAndChangedAfter) {
  ErrorModel model;
  QStringList seen;
  QObject::connect(&model, &ObservableObject::PropertyChanging, [&](const QString& name) {
    seen << "changing " + name + (model.HasErrors() ? " true" : " false");
  });
  QObject::connect(&model, &Model::HasErrorsChanged, [&] { seen << "notify"; });
  QObject::connect(&model, &ObservableObject::PropertyChanged, [&](const QString& name) {
    seen << "changed " + name + (model.HasErrors() ? " true" : " false");
  });

  model.SetError("Pattern", "bad");

  EXPECT_EQ(seen, (QStringList{"changing HasErrors false", "notify", "changed HasErrors true"}));
}

}  // namespace
}  // namespace quillbend::ui
