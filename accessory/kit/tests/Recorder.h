// Records the application callbacks of a kit client as short lines, with copies of the records
// they carried, so tests can wait for and compare what the application saw.
#pragma once

#include <ak/zelAK_types.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace akvela_test {

// The client's callbacks write here while a test thread waits and reads, so mLock guards the lines
// and the copied records. A callback stores its record first and adds its line last: once
// waitFor() has seen the line, the matching copy is already in place.
class Recorder {
public:
    // Builds the callback table. The lambdas capture nothing, so they convert to plain function
    // pointers, and they find their recorder through the user pointer. That pointer must therefore
    // be a Recorder that outlives the callbacks.
    static zelAK_clientCallbacks_t table() {
        // Value-initialised, so a callback without a handler below would be null and not an
        // indeterminate pointer.
        zelAK_clientCallbacks_t t{};
        t.clientStateChanged = [](zelAK_client_t*, void* u, int state) {
            self(u).add("client " + std::to_string(state));
        };
        // The line gives status, peer id and state in that order: status 0 for peer 7 in state 4
        // becomes "peer 0 7 4".
        t.peerStateChanged = [](zelAK_client_t*, void* u, int status, zelAK_peer_t* peer,
                                int state) {
            self(u).add("peer " + std::to_string(status) + " " + id(peer) + " " +
                        std::to_string(state));
        };
        t.dataReceived = [](zelAK_client_t*, void* u, const zelAK_data_t* d) {
            Recorder& r = self(u);
            // Must come before add(). The other way round, a waiter could see the line and read
            // the bytes of an earlier callback.
            r.keep(d->bytes, d->length);
            r.add("dataReceived " + id(d->peer) + " " + std::to_string(d->blockValue) + " " +
                  std::to_string(d->length) + " flag " + std::to_string(d->flag));
        };
        t.dataSent = [](zelAK_client_t*, void* u, int status, int context) {
            self(u).add("dataSent " + std::to_string(status) + " " + std::to_string(context));
        };
        t.firmwareInformationReceived = [](zelAK_client_t*, void* u, zelAK_peer_t* peer,
                                           const zelAK_firmwareInfo_t* info) {
            Recorder& r = self(u);
            {
                // The inner block frees the lock before add() takes it again. The mutex is not
                // recursive, so holding it across that call would deadlock.
                std::lock_guard<std::mutex> g(r.mLock);
                r.firmware = *info;
            }
            r.add("fwInfo " + id(peer) + " v" + std::to_string(info->version) + " n" +
                  std::to_string(info->componentCount));
        };
        t.firmwareComponentUpdateSent = [](zelAK_client_t*, void* u, zelAK_peer_t* peer,
                                           int status, int context) {
            self(u).add("fwSent " + id(peer) + " " + std::to_string(status) + " " +
                        std::to_string(context));
        };
        t.firmwareUpdateConfirmed = [](zelAK_client_t*, void* u, zelAK_peer_t* peer, bool ok) {
            // A bool is promoted to int here, so the line ends in 1 or 0.
            self(u).add("fwConfirmed " + id(peer) + " " + std::to_string(ok));
        };
        t.firmwareCommitConfirmed = [](zelAK_client_t*, void* u, zelAK_peer_t* peer, bool ok) {
            self(u).add("fwCommitted " + id(peer) + " " + std::to_string(ok));
        };
        t.firmwarePreferencesReceived = [](zelAK_client_t*, void* u, zelAK_peer_t* peer,
                                           const zelAK_firmwarePreferences_t* p, int status) {
            Recorder& r = self(u);
            // Here bytes is an array member, so sizeof gives its full length and the whole block
            // is kept.
            r.keep(p->bytes, sizeof p->bytes);
            r.add("fwPrefs " + id(peer) + " " + std::to_string(status));
        };
        t.peerDiscovered = [](zelAK_client_t*, void* u, const zelAK_discoveredPeer_t* found) {
            Recorder& r = self(u);
            {
                std::lock_guard<std::mutex> g(r.mLock);
                // Finds accumulate until clear(), unlike the other copies, where a later callback
                // replaces the earlier one.
                r.discovered.push_back(*found);
            }
            r.add("found " + std::to_string(found->productId));
        };
        t.customCommandSent = [](zelAK_client_t*, void* u, zelAK_peer_t* peer, int status,
                                 int context) {
            self(u).add("ccSent " + id(peer) + " " + std::to_string(status) + " " +
                        std::to_string(context));
        };
        t.customCommandReceived = [](zelAK_client_t*, void* u, zelAK_peer_t* peer, uint16_t type,
                                     uint8_t length, const uint8_t* bytes) {
            Recorder& r = self(u);
            r.keep(bytes, length);
            r.add("ccReceived " + id(peer) + " " + std::to_string(type) + " " +
                  std::to_string(length));
        };
        t.bdsManifestRequested = [](zelAK_client_t*, void* u, zelAK_peer_t* peer, int value,
                                    const zelAK_manifestOptions_t* options) {
            Recorder& r = self(u);
            // Without options the line ends in "null" and bytes still holds what an earlier
            // callback left there.
            if (options != nullptr) r.keep(options->bytes, options->length);
            r.add("bdsManifestRequested " + id(peer) + " " + std::to_string(value) + " " +
                  (options ? std::to_string(options->length) : std::string("null")));
        };
        t.bdsBulkDataRequested = [](zelAK_client_t*, void* u, zelAK_peer_t* peer,
                                    const zelAK_manifest_t* m, uint16_t value, bool flag) {
            self(u).add("bdsRequested " + id(peer) + " " + manifest(m) + " " +
                        std::to_string(value) + " " + std::to_string(flag));
        };
        t.bdsChunkSent = [](zelAK_client_t*, void* u, zelAK_peer_t* peer,
                            const zelAK_manifest_t* m, int number, int status) {
            self(u).add("bdsChunkSent " + id(peer) + " " + manifest(m) + " " +
                        std::to_string(number) + " " + std::to_string(status));
        };
        t.bdsTransferCompleted = [](zelAK_client_t*, void* u, zelAK_peer_t* peer,
                                    const zelAK_manifest_t* m, int status,
                                    const zelAK_checksum_t* checksum) {
            Recorder& r = self(u);
            // As with the manifest options, a null checksum leaves the earlier bytes in place and
            // shows as "null" in the line.
            if (checksum != nullptr) r.keep(checksum->bytes, checksum->length);
            r.add("bdsCompleted " + id(peer) + " " + manifest(m) + " " + std::to_string(status) +
                  " " + (checksum ? std::to_string(checksum->length) : std::string("null")));
        };
        t.bdcManifestReceived = [](zelAK_client_t*, void* u, zelAK_peer_t* peer,
                                   const zelAK_manifestList_t* list) {
            Recorder& r = self(u);
            {
                std::lock_guard<std::mutex> g(r.mLock);
                // Copies the entries themselves, so a test can read them after the callback has
                // returned.
                r.entries.assign(list->entries, list->entries + list->count);
            }
            r.add("bdcManifests " + id(peer) + " " + std::to_string(list->count));
        };
        t.bdcTransferStateChanged = [](zelAK_client_t*, void* u, zelAK_peer_t* peer,
                                       const zelAK_manifest_t* m, int state) {
            self(u).add("bdcState " + id(peer) + " " + manifest(m) + " " + std::to_string(state));
        };
        t.bdcBulkDataReceived = [](zelAK_client_t*, void* u, zelAK_peer_t* peer,
                                   const zelAK_bulkData_t* d) {
            Recorder& r = self(u);
            r.keep(d->data, static_cast<size_t>(d->length));
            // The field second is printed before first, and expected lines must follow that order.
            // The last part is the metadata length, so a record without metadata ends in "md0".
            r.add("bdcData " + id(peer) + " " + manifest(&d->manifest) + " " +
                  std::to_string(d->second) + " " + std::to_string(d->first) + " " +
                  std::to_string(d->length) + " md" + std::to_string(d->metadata.length));
        };
        t.bdcBulkDataNotified = [](zelAK_client_t*, void* u, zelAK_peer_t* peer,
                                   const zelAK_manifest_t* m) {
            self(u).add("bdcNotified " + id(peer) + " " + manifest(m));
        };
        return t;
    }

    // Notifies under the lock: a waiter that sees the line may end the test and destroy the
    // recorder at once, so the calling thread must be done with it by the time the lock is free.
    void add(const std::string& line) {
        std::lock_guard<std::mutex> g(mLock);
        mLines.push_back(line);
        mChanged.notify_all();
    }

    // Returns a copy, so callers can walk the lines without the lock while callbacks add more.
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> g(mLock);
        return mLines;
    }

    // Counts exact matches only. It goes through lines(), which does the locking, and so must not
    // be called with mLock held.
    size_t count(const std::string& line) const {
        size_t n = 0;
        for (const auto& l : lines()) n += l == line;
        return n;
    }

    // Looks at every line since the last clear(), so a line that came before the call counts at
    // once. To wait for a second occurrence, call clear() first. The predicate is checked again
    // after each wake-up, and the result is false if the line has not come within the timeout.
    bool waitFor(const std::string& line, int timeoutMs = 10000) const {
        std::unique_lock<std::mutex> g(mLock);
        return mChanged.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& l : mLines)
                if (l == line) return true;
            return false;
        });
    }

    // Leaves firmware alone: it keeps the last record received until another one replaces it.
    void clear() {
        std::lock_guard<std::mutex> g(mLock);
        mLines.clear();
        bytes.clear();
        discovered.clear();
        entries.clear();
    }

    std::string dump() const {
        std::string out;
        for (const auto& l : lines()) out += "  " + l + "\n";
        return out;
    }

    // Reads the copy under the lock, for use while further callbacks may still arrive.
    std::vector<uint8_t> lastBytes() const {
        std::lock_guard<std::mutex> g(mLock);
        return bytes;
    }

    // Copies of the records the last callbacks carried; read them once the line came.
    std::vector<uint8_t> bytes;
    zelAK_firmwareInfo_t firmware{};
    std::vector<zelAK_discoveredPeer_t> discovered;
    std::vector<zelAK_manifestEntry_t> entries;

private:
    // The cast is unchecked: any other type behind the user pointer would be undefined behaviour.
    static Recorder& self(void* user) { return *static_cast<Recorder*>(user); }
    static std::string id(const zelAK_peer_t* peer) {
        return peer ? std::to_string(peer->id) : std::string("null");
    }
    // Category 2 with the identifier 1, 2, 3 gives "m2:1.2.3", and an empty identifier gives
    // "m2:". At most 16 elements are read whatever the length says; a longer length shows as a dot
    // after the sixteenth number.
    static std::string manifest(const zelAK_manifest_t* m) {
        std::string out = "m" + std::to_string(m->category) + ":";
        for (uint16_t i = 0; i < m->identifierLength && i < 16; ++i)
            out += std::to_string(m->identifier[i]) + (i + 1 < m->identifierLength ? "." : "");
        return out;
    }
    // Replaces the earlier bytes, and a length of 0 empties them. It takes mLock itself, so the
    // caller must not hold it.
    void keep(const uint8_t* data, size_t n) {
        std::lock_guard<std::mutex> g(mLock);
        bytes.assign(data, data + n);
    }

    // Mutable, like the condition variable, so that const readers can lock and wait.
    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    std::vector<std::string> mLines;
};

} // namespace akvela_test
