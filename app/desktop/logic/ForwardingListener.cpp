/*
 * Each override checks next_ and, when one is set, makes the same call on it with the same
 * arguments. When no next listener is set, every report stops here unanswered. Begin and End
 * reports are passed on one by one, so the next listener sees them in the order the queue sends
 * them.
 */
#include "ForwardingListener.h"

namespace kovra::desktop {

// The null check lets a chain end at this listener without a terminating listener behind it.
void ForwardingListener::BeginInsertRows(EntryId parent, int first, int count) {
    if (next_ != nullptr) {
        next_->BeginInsertRows(parent, first, count);
    }
}

void ForwardingListener::EndInsertRows(EntryId parent, int first, int count) {
    if (next_ != nullptr) {
        next_->EndInsertRows(parent, first, count);
    }
}

void ForwardingListener::BeginRemoveRows(EntryId parent, int first, int count) {
    if (next_ != nullptr) {
        next_->BeginRemoveRows(parent, first, count);
    }
}

void ForwardingListener::EndRemoveRows(EntryId parent, int first, int count) {
    if (next_ != nullptr) {
        next_->EndRemoveRows(parent, first, count);
    }
}

void ForwardingListener::DataChanged(EntryId entry, QueueColumns columns) {
    if (next_ != nullptr) {
        next_->DataChanged(entry, columns);
    }
}

void ForwardingListener::LogAppended(LogId log, std::size_t line) {
    if (next_ != nullptr) {
        next_->LogAppended(log, line);
    }
}

void ForwardingListener::BeginDropLogLines(LogId log, std::size_t count) {
    if (next_ != nullptr) {
        next_->BeginDropLogLines(log, count);
    }
}

void ForwardingListener::EndDropLogLines(LogId log, std::size_t count) {
    if (next_ != nullptr) {
        next_->EndDropLogLines(log, count);
    }
}

void ForwardingListener::BeginRemoveLog(LogId log) {
    if (next_ != nullptr) {
        next_->BeginRemoveLog(log);
    }
}

void ForwardingListener::EndRemoveLog(LogId log) {
    if (next_ != nullptr) {
        next_->EndRemoveLog(log);
    }
}

// The outcome is passed on by const reference, so the next listener sees the same object this one
// received.
void ForwardingListener::RequestFinished(const RequestOutcome& finished) {
    if (next_ != nullptr) {
        next_->RequestFinished(finished);
    }
}

}  // namespace kovra::desktop
