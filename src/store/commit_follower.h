#pragma once
// Something kept in step with the rows of a few tables (the search tables and their copy in
// memory). The database collects the ids of the rows written to the tables a follower watches,
// whatever statement wrote them, and tells it once per transaction: just before COMMIT, so that
// what it writes commits with the rest, and after COMMIT. A rolled-back transaction tells it
// nothing. The database knows nothing else of what a follower keeps.
#include <QtGlobal>
#include <string>
#include <vector>

class DB;

struct WrittenRows {
    std::vector<qint64> ids;  // ascending, each once
    bool all = false;         // too many to list (an import, a bulk write): any row may have changed
};

class CommitFollower {
public:
    virtual ~CommitFollower() = default;
    // The tables it watches; the lists it is given hold one WrittenRows per table, in this order.
    virtual std::vector<std::string> watched_tables() const = 0;
    // Inside the transaction, just before COMMIT.
    virtual void before_commit(DB& db, const std::vector<WrittenRows>& written) = 0;
    // After COMMIT. The write is committed whatever happens here.
    virtual void after_commit(DB& db, const std::vector<WrittenRows>& written) = 0;
    // The data was replaced behind the connection (a restore), or the connection is closing.
    virtual void forget() = 0;
};
