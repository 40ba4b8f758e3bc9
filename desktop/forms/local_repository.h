#pragma once
// The local repository file (the settings' LocalDbFilename) made by the
// program when it has none: the user is asked first, as for a new SQLite
// file of the server settings; the file gets the tables and seeds of a new
// repository, and the administrator the initial password of the settings,
// else one the user chooses then.

class TDesktop;

// True when the local repository file is there: it was, or the user agreed
// and it has been made. A file that cannot be made is reported and counts
// as not made; nothing of it is left.
bool OfferLocalRepository(TDesktop& Desktop);
