// The application's forms: every form in creation order, the main form, the index the next form
// gets, and the hidden owner window; it creates the project's forms at start-up and further forms
// at run time, and destroys the forms it made at teardown.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/project_data.h"
#include "forms/form_context.h"
#include "forms/form_interface.h"
#include "support/win.h"

namespace nxr {

class FormWindow;

class FormList {
 public:
  explicit FormList(FormContext& context) : context_(context) {}
  ~FormList() { destroyAll(); }
  FormList(const FormList&) = delete;
  FormList& operator=(const FormList&) = delete;

  // The index for the next form; indices are never reused.
  int32_t takeFormIndex() { return nextFormIndex_++; }
  int32_t nextFormIndex() const { return nextFormIndex_; }
  // Enters a form made elsewhere, which the list does not own; index 0 makes it the main form.
  void addForm(FormInterface* form);
  const std::vector<FormInterface*>& forms() const { return forms_; }
  FormInterface* mainForm() const { return mainForm_; }
  HWND ownerWindow() const { return ownerWindow_.get(); }

  // Start-up: the owner window when the project wants no taskbar buttons, then one form per
  // record in order, each entered in the registry; false as soon as one cannot be made (the forms
  // made so far stay).
  bool createProjectForms(const ProjectData& project, const std::u16string& workFolder);
  // A form asked for by a movie: false for a name the registry knows, a movie file that cannot
  // be read, or windows that cannot be made; a form that failed is not left behind.
  bool createForm(const std::u16string& name, const std::u16string& moviePath, int32_t x, int32_t y,
                  int32_t width, int32_t height, const std::u16string& styleName,
                  const std::u16string& workFolder);
  // Destroys the forms this list made, in creation order, then the owner window; forgets every
  // form.
  void destroyAll();

 private:
  HWND ownerForNextForm() const;

  FormContext& context_;
  std::vector<FormInterface*> forms_;
  std::vector<FormWindow*> owned_;
  FormInterface* mainForm_ = nullptr;
  int32_t nextFormIndex_ = 0;
  ScopedWindow ownerWindow_;
};

}  // namespace nxr
