#pragma once
// A queue listener in a chain: it passes every report on to the next listener, so that one that
// watches only some reports overrides those and calls these for the rest of the chain.

#include "transfer/TransferQueue.h"

namespace kovra::desktop {

class ForwardingListener : public TransferQueue::Listener {
  public:
    // The listener every report is passed on to; not owned.
    void SetNext(TransferQueue::Listener* next) { next_ = next; }

    void BeginInsertRows(EntryId parent, int first, int count) override;
    void EndInsertRows(EntryId parent, int first, int count) override;
    void BeginRemoveRows(EntryId parent, int first, int count) override;
    void EndRemoveRows(EntryId parent, int first, int count) override;
    void DataChanged(EntryId entry, QueueColumns columns) override;
    void LogAppended(LogId log, std::size_t line) override;
    void BeginDropLogLines(LogId log, std::size_t count) override;
    void EndDropLogLines(LogId log, std::size_t count) override;
    void BeginRemoveLog(LogId log) override;
    void EndRemoveLog(LogId log) override;
    void RequestFinished(const RequestOutcome& finished) override;

  private:
    TransferQueue::Listener* next_ = nullptr;
};

}  // namespace kovra::desktop
