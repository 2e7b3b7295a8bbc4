// The general leaf functions of the MMS server: the kit calls the function
// that the object directory bound to a leaf (by its index in the read or
// write table) for every primitive leaf of a read or written variable, and
// the function completes the leaf exactly once (CMmsServer::LeafDone).
//
// Read table (27 entries): 0 mvlu_standard_rd_ind, 1 mvlu_standard_q_rd_ind,
// 2 mvlu_direct_rd_ind, 3 mvlu_standard_check_rd_ind, 4 mvlu_vendor_rd_ind;
// 5 to 26 belong to the report control blocks (left empty here).
// Write table (15 entries): 0 mvlu_null_wr_ind, 5 u_no_wr; the others belong
// to the report control blocks.
//
// All run on "tIEC8".
#pragma once

#include "CMmsServer.h"

#include <vector>

namespace MMS {

inline constexpr std::size_t kMmsReadLeafCount = 27;
inline constexpr std::size_t kMmsWriteLeafCount = 15;
// The vendor leaf's text: the maker's name.
inline constexpr const char* kMmsVendorName = "ORVANTA";

void mvlu_standard_rd_ind(MmsKit::Server::CLeafCall& call);
void mvlu_standard_q_rd_ind(MmsKit::Server::CLeafCall& call);
void mvlu_direct_rd_ind(MmsKit::Server::CLeafCall& call);
void mvlu_standard_check_rd_ind(MmsKit::Server::CLeafCall& call);
void mvlu_vendor_rd_ind(MmsKit::Server::CLeafCall& call);
void mvlu_null_wr_ind(MmsKit::Server::CLeafCall& call);
void u_no_wr(MmsKit::Server::CLeafCall& call);

// The tables with the general leaves at their positions (the report control
// block positions null, for the report engine to fill).
std::vector<MmsKit::Server::LeafFunction> MmsGeneralReadLeaves();
std::vector<MmsKit::Server::LeafFunction> MmsGeneralWriteLeaves();
// Installs both tables and the control model's hook (which completes an
// operate leaf of a selected control object with success).
void MmsInstallGeneralLeaves(MmsKit::Server::CMmsServer& server);

} // namespace MMS
