/*
 * Checks that the settings' repository file exists and, if the user agrees, creates it; false
 * means that it was declined or failed.
 */
#include "desktop/forms/local_repository.h"

#include <new>

#include "desktop/app/desktop.h"
#include "desktop/forms/admin_password_form.h"
#include "platform/rtl/paths.h"
#include "platform/widgets/message_box.h"
#include "repository/password_hash.h"
#include "repository/repository_schema.h"

using namespace plat::widgets;

bool OfferLocalRepository(TDesktop& Desktop) {
  const std::string file = Desktop.Settings.LocalDbFilename;
  if (plat::FileExists(file)) return true;
  if (MessageBox(
          "The local repository \"" + file + "\" does not exist.\r\nCreate a new repository?",
          "Confirm", TMsgIcon::Question, TMsgButtons::YesNo) != mrYes)
    return false;
  // Without an initial password in the settings the user chooses one.
  std::string hash = Desktop.Settings.AdminPasswordHash;
  // A stored value that fails the hash test is replaced by the user's answer, so it is not written
  // to the new file.
  if (!IsUserPasswordHash(hash)) hash = AskAdminPasswordHash();
  try {
    CreateLocalRepositoryFile(file, hash);
  } catch (const std::bad_alloc&) {
    // Out of memory is passed on instead of being reported as a file problem.
    throw;
  } catch (const std::exception& e) {
    ShowMessage("The local repository \"" + file + "\" cannot be made:\r\n" + e.what());
    return false;
  }
  return true;
}
