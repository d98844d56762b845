#pragma once

// The Outlook commands over the reader: stores, folders and read, and the Outlook session that
// they and import work in.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "cli/command_context.h"
#include "cli/command_options.h"
#include "cli/interrupt.h"
#include "cli/terminal_progress.h"
#include "reader/outlook.h"

namespace ravlen::cli {

// Opens the Outlook source of the context, connects, runs `command` in the session and
// disconnects; returns its status. Outlook that cannot be reached and a store or folder that is
// not there are CommandError (kind Usage); without a mailbox file off Windows the message says
// how to give one.
int WithOutlook(const CommandContext& context,
                const std::function<int(OutlookSession& session)>& command);

// stores: one store name per line.
int Stores(OutlookSession& session, std::ostream& out);
// folders: every folder of the store with its kind and number of items.
int Folders(OutlookSession& session, const FoldersOptions& options, std::ostream& out);
// read: the folder's item list, on out or into the output file.
int Read(OutlookSession& session, const ReadOptions& options, std::ostream& out,
         const InterruptRequest& interrupt);

// --folder and --map take a path as 'folders' lists it, with a name's control characters
// escaped: the path as given where it is a folder's own, else the path of the current store's
// folder that is listed so, else the path as given in the form GetFolders writes it (a name's
// backslash may be given unescaped).
std::string FolderPathAsListed(OutlookSession& session, const std::string& path);

// Reads a folder of the session's current store (by its identity) into items with its progress on
// the terminal; returns the number of items that could not be read. A stop request ends the reading
// at the next item with CommandError (kind Cancelled).
std::uint32_t ReadItems(OutlookSession& session, const TFolder& folder, TItemList& items,
                        TerminalProgress& progress, const InterruptRequest& interrupt);

}  // namespace ravlen::cli
