// Grouped input of any size for the C API: the reader hands each group on
// as it ends, finished groups are fitted a batch at a time and their
// report kept in temporary files; a group that appears again after
// another sends the whole input through the reader, the fits and the
// report as arcfit_fit_groups and arcfit_report take it.
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "fit/Spool.h"
#include "fit/api/Api.h"
#include "fit/report/Report.h"

namespace {

// The points of finished groups fitted together, on the threads: enough
// to keep them busy, few enough to add little to what is held.
constexpr std::size_t Batch_Points = std::size_t{1} << 16;
// The first batch is smaller, and each is twice the last up to that, so
// that the fits begin with the first block of the input.
constexpr std::size_t First_Batch_Points = Batch_Points / 8;

// The batches that may wait for the fitter thread: enough to keep it busy
// while the reader parses its next window of the input (a few batches),
// few enough to hold little.
constexpr std::size_t Batches_Waiting = 4;

// The names of the groups finished, each by a hash of 64 bits in an
// open-addressed table at most half full (8 bytes a slot). Two names of
// one hash only send the input through the whole reading, which finds
// whether a group truly appears again.
class T_Seen {
 public:
  // False when Hash was met before; else it is kept.
  bool Insert(uint64_t Hash) {
    if (Hash == 0) Hash = 1;  // 0 marks an empty slot
    if (2 * (Count_ + 1) > Slots_.size()) Grow();
    const std::size_t Mask = Slots_.size() - 1;
    for (std::size_t i = Hash & Mask;; i = (i + 1) & Mask) {
      if (Slots_[i] == Hash) return false;
      if (Slots_[i] != 0) continue;
      Slots_[i] = Hash;
      Count_++;
      return true;
    }
  }

 private:
  void Grow() {
    std::vector<uint64_t> Old(std::max<std::size_t>(1024, 2 * Slots_.size()));
    Old.swap(Slots_);
    Count_ = 0;
    for (const uint64_t Hash : Old)
      if (Hash != 0) (void)Insert(Hash);
  }

  std::vector<uint64_t> Slots_;
  std::size_t Count_ = 0;
};

uint64_t Name_Hash(const std::string &Name) {
  // FNV-1a: the same on every platform, whatever std::hash's width.
  uint64_t Hash = 14695981039346656037ULL;
  for (const char c : Name) {
    Hash ^= static_cast<unsigned char>(c);
    Hash *= 1099511628211ULL;
  }
  return Hash;
}

std::string Group_Said(const std::string &Name) {
  return "group '" + Reader_Quote(Name, std::string::npos) + "': ";
}

// Results of a batch, freed whatever happens.
struct T_Results {
  std::vector<arcfit_fit_result> Fits;
  explicit T_Results(std::size_t Count) : Fits(Count) {
    for (arcfit_fit_result &R : Fits) {
      R = arcfit_fit_result{};
      R.error = "";
    }
  }
  T_Results(const T_Results &) = delete;
  T_Results &operator=(const T_Results &) = delete;
  ~T_Results() {
    for (arcfit_fit_result &R : Fits) arcfit_fit_result_free(&R);
  }
};

// Group g's warnings and why it was not fitted, a line each.
template <typename T_Tell>
void Tell_Group(const T_Sample &Sample, const arcfit_fit_result &Fit,
                std::size_t g, const T_Tell &Tell) {
  if (Fit.warning_count == 0 && Fit.status == ARCFIT_STATUS_FITTED) return;
  const std::string Group = Group_Said(Sample.Group_Names[g]);
  for (std::size_t k = 0; k < Fit.warning_count; k++)
    Tell("warning: " + Group + Fit.warnings[k].text);
  if (Fit.status != ARCFIT_STATUS_FITTED) Tell(Group + Fit.error);
}

// What a group of a batch leaves once its result is freed: its share of
// the report and its messages, handed on in the groups' order.
struct T_Told {
  Report_Groups_Stream::T_Piece Piece;
  std::string Messages;  // lines, each with its line end
};

// The storage a group's piece keeps for the next batch's group in its
// place: that of a small group's lines.
constexpr std::size_t Kept_Piece_Bytes = 4096;

// A fitted batch's groups waiting to be handed on: the first Groups of
// Told, whose storage stays from batch to batch.
struct T_Told_Batch {
  std::vector<T_Told> Told;
  std::size_t Groups = 0;
};

// Work run on a thread of its own beside the caller's, or at once when
// none can be had (or none is wanted); Join waits for it and throws what
// it threw.
class T_Beside {
 public:
  T_Beside(const std::function<void()> &Work, bool Thread) : Work_(Work) {
    if (Thread) {
      try {
        Thread_ = std::thread([this] { Run(); });
        return;
      } catch (const std::system_error &) {
        // no thread to be had: this one does the work
      }
    }
    Run();
  }
  T_Beside(const T_Beside &) = delete;
  T_Beside &operator=(const T_Beside &) = delete;
  ~T_Beside() {
    if (Thread_.joinable()) Thread_.join();
  }

  void Join() {
    if (Thread_.joinable()) Thread_.join();
    if (Failure_) std::rethrow_exception(Failure_);
  }

 private:
  void Run() {
    try {
      Work_();
    } catch (...) {  // an exception must not leave a thread
      Failure_ = std::current_exception();
    }
  }

  const std::function<void()> &Work_;
  std::exception_ptr Failure_;
  std::thread Thread_;
};

// A streamed fit under way.
class T_Stream {
 public:
  T_Stream(const arcfit_fit_options &Options, bool Json, bool Residuals,
           const char *Input)
      : Options_(Options), Report_(Json, Residuals, Input) {}

  bool Open(std::string *Error) {
    Messages_ = Spool_Open(Error);
    if (Messages_ == nullptr) return false;
    Messages_Out_ =
        std::make_unique<Report_Writer>(Spool_Write, Messages_.get());
    return Report_.Open(Error);
  }

  // The reader's taker: the groups that have ended among the first Kept
  // points (with Final, all of them) taken into the batch, and fitted
  // once it is large enough; false when a group ends whose name was met
  // before.
  bool Take(const T_Sample &Sample, std::size_t Kept, bool Final,
            std::size_t *Taken) {
    for (std::size_t i = std::max<std::size_t>(Scanned_, 1); i < Kept; i++) {
      if (Sample.Group_Of[i] == Sample.Group_Of[i - 1]) continue;
      if (!Finish_Run(Sample, Run_Start_, i)) return false;
      Run_Start_ = i;
      if (Batch_.Points.size() < Batch_Limit_) continue;
      // The reader's thread polls too: it need not read the rest.
      Cancel_Poll(Api_Cancel(Options_));
      Fit_Batch();
    }
    if (Final && Kept > Run_Start_) {
      if (!Finish_Run(Sample, Run_Start_, Kept)) return false;
      Run_Start_ = Kept;
    }
    *Taken = Run_Start_;
    Scanned_ = Kept - Run_Start_;
    Run_Start_ = 0;
    if (Final) Fit_Batch();
    return true;
  }

  std::size_t Points() const { return Points_; }
  int Status() const { return Status_; }

  // Until the batches handed on are fitted; what the fitter threw is
  // thrown here.
  void Wait() {
    if (!Fitter_.joinable()) return;
    {
      const std::lock_guard<std::mutex> Hold(Lock_);
      Ending_ = true;
    }
    Changed_.notify_all();
    Fitter_.join();
    if (Failure_) std::rethrow_exception(Failure_);
  }

  // Ends the fitter thread with the batches not yet begun left unfitted:
  // the input is read whole, or it has failed, and nothing of this is
  // written.
  void Drop() {
    {
      const std::lock_guard<std::mutex> Hold(Lock_);
      Ending_ = true;
      Queue_.clear();
    }
    Changed_.notify_all();
    if (Fitter_.joinable()) Fitter_.join();
  }

  T_Stream(const T_Stream &) = delete;
  T_Stream &operator=(const T_Stream &) = delete;
  ~T_Stream() { Drop(); }

  // The messages to Tell, then the report through To, once every batch
  // is fitted.
  bool Finish(const std::function<void(const std::string &)> &Tell,
              Report_Writer *To, int *Code) {
    Wait();
    Hand_On(&Told_[1 - Filling_]);
    if (!Messages_Out_->Finish(Code)) return false;
    T_Lines Lines{&Tell, std::string()};
    *Code = Spool_Replay(Messages_.get(), Tell_Lines, &Lines);
    return *Code == 0 && Report_.Finish(To, Code, Pool_.get());
  }

 private:
  struct T_Lines {
    const std::function<void(const std::string &)> *Tell;
    std::string Line;
  };

  static int Tell_Lines(void *Context, const char *Bytes, std::size_t Size) {
    auto *L = static_cast<T_Lines *>(Context);
    for (std::size_t i = 0; i < Size; i++) {
      if (Bytes[i] != '\n') {
        L->Line += Bytes[i];
        continue;
      }
      (*L->Tell)(L->Line);
      L->Line.clear();
    }
    return 0;
  }

  // The points From to To of Sample, one group's, into the batch.
  bool Finish_Run(const T_Sample &Sample, std::size_t From, std::size_t To) {
    const std::string &Name = Sample.Group_Names[Sample.Group_Of[From]];
    if (!Seen_.Insert(Name_Hash(Name))) return false;
    const auto Group = static_cast<uint32_t>(Batch_.Group_Names.size());
    Batch_.Group_Names.push_back(Name);
    const auto Begin = static_cast<std::ptrdiff_t>(From);
    const auto End = static_cast<std::ptrdiff_t>(To);
    Batch_.Points.insert(Batch_.Points.end(), Sample.Points.begin() + Begin,
                         Sample.Points.begin() + End);
    Batch_.Lines.insert(Batch_.Lines.end(), Sample.Lines.begin() + Begin,
                        Sample.Lines.begin() + End);
    Batch_.Group_Of.insert(Batch_.Group_Of.end(), To - From, Group);
    if (!Sample.Weights.empty())
      Batch_.Weights.insert(Batch_.Weights.end(),
                            Sample.Weights.begin() + Begin,
                            Sample.Weights.begin() + End);
    Points_ += To - From;
    return true;
  }

  // The batch handed to the fitter thread, which fits it while the
  // reader goes on; a few at most wait, so that what is held stays bounded.
  void Fit_Batch() {
    if (Batch_.Group_Names.empty()) return;
    Batch_Limit_ = std::min(2 * Batch_Limit_, Batch_Points);
    if (!Fitter_.joinable() && !Alone_) {
      try {
        Fitter_ = std::thread(&T_Stream::Fit_Batches, this);
      } catch (const std::system_error &) {
        Alone_ = true;  // no thread to be had: this one fits them
      }
    }
    if (Alone_) {
      Fit_One(Batch_);
      Batch_ = T_Sample();
      return;
    }
    std::unique_lock<std::mutex> Hold(Lock_);
    Changed_.wait(Hold, [this] {
      return Queue_.size() < Batches_Waiting || Failed_;
    });
    if (Failed_) {  // Wait throws what the fitter met
      Batch_ = T_Sample();
      return;
    }
    Queue_.push_back(std::move(Batch_));
    Batch_ = T_Sample();
    Hold.unlock();
    Changed_.notify_all();
  }

  // Each group's report and messages are written, and its result freed,
  // on the thread that fitted it; the batch before is handed on beside
  // these fits, and this one waits for the next batch or the end.
  void Fit_One(const T_Sample &Batch) {
    T_Told_Batch &Fill = Told_[Filling_];
    T_Told_Batch &Before = Told_[1 - Filling_];
    const std::function<void()> Hand = [&] { Hand_On(&Before); };
    T_Beside Beside(Hand, Before.Groups > 0 && Options_.threads != 1);
    const std::size_t Groups = Batch.Group_Names.size();
    T_Results Results(Groups);
    if (Fill.Told.size() < Groups) Fill.Told.resize(Groups);
    const T_Group_Index Index = Group_Index(Batch);
    // The fits' threads are started once, for every batch.
    if (!Pool_) Pool_ = std::make_unique<Group_Pool>(Options_.threads);
    const int Status = Api_Fit_Sample_Then(
        Batch, Index, Options_, Results.Fits.data(),
        [&](std::size_t g, arcfit_fit_result *Fit) {
          T_Told &T = Fill.Told[g];
          Report_.Write(Batch, Index, *Fit, g, &T.Piece);
          T.Messages.clear();
          Tell_Group(Batch, *Fit, g, [&T](const std::string &Line) {
            T.Messages += Line;
            T.Messages += '\n';
          });
          arcfit_fit_result_free(Fit);
        },
        Pool_.get());
    if (Status_ == ARCFIT_STATUS_FITTED) Status_ = Status;
    Beside.Join();
    Fill.Groups = Groups;
    Filling_ = 1 - Filling_;
  }

  // A fitted batch's messages and report, in the groups' order.
  void Hand_On(T_Told_Batch *Batch) {
    for (std::size_t g = 0; g < Batch->Groups; g++) {
      T_Told &T = Batch->Told[g];
      if (!T.Messages.empty()) Messages_Out_->Put(T.Messages);
      Report_.Add(T.Piece);
      Keep_Small(&T);
    }
    Batch->Groups = 0;
  }

  // A large group's piece (its residuals) gives its storage back, so that
  // what the pieces keep from batch to batch is bounded by the small ones.
  static void Keep_Small(T_Told *T) {
    for (std::string *Text : {&T->Piece.Body, &T->Piece.Forms,
                              &T->Piece.Residuals, &T->Messages})
      if (Text->capacity() > Kept_Piece_Bytes) std::string().swap(*Text);
  }

  // The fitter thread: the batches in the order they came, until the
  // stream ends. An exception must not leave the thread.
  void Fit_Batches() {
    try {
      for (;;) {
        std::unique_lock<std::mutex> Hold(Lock_);
        Changed_.wait(Hold, [this] { return Ending_ || !Queue_.empty(); });
        if (Queue_.empty()) return;
        const T_Sample Batch = std::move(Queue_.front());
        Queue_.pop_front();
        Hold.unlock();
        Changed_.notify_all();
        Fit_One(Batch);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> Hold(Lock_);
      Failure_ = std::current_exception();
      Failed_ = true;
      Queue_.clear();
      Changed_.notify_all();
    }
  }

  const arcfit_fit_options &Options_;
  Report_Groups_Stream Report_;
  T_Spool Messages_;
  std::unique_ptr<Report_Writer> Messages_Out_;
  T_Sample Batch_;  // finished groups not yet fitted
  std::size_t Batch_Limit_ = First_Batch_Points;  // its points when handed on
  // The batch being fitted fills one, the one fitted before it waits in
  // the other.
  T_Told_Batch Told_[2];
  std::size_t Filling_ = 0;
  std::unique_ptr<Group_Pool> Pool_;  // of the thread that fits the batches
  T_Seen Seen_;
  std::size_t Run_Start_ = 0;  // of the group under way, in the reader's
  std::size_t Scanned_ = 0;    // points compared with the one before
  std::size_t Points_ = 0;
  int Status_ = ARCFIT_STATUS_FITTED;  // written by the fitter thread
  // The batches waiting for the fitter thread, and its end.
  std::mutex Lock_;
  std::condition_variable Changed_;
  std::deque<T_Sample> Queue_;
  bool Ending_ = false;
  bool Failed_ = false;
  bool Alone_ = false;  // no fitter thread could be started
  std::exception_ptr Failure_;
  std::thread Fitter_;
};

// Where a group of the sample first appears again after another: the
// first point whose group was met before the group of the point before
// it (groups are numbered as they first appear); the number of points
// when none does.
std::size_t Again(const T_Sample &Sample) {
  for (std::size_t i = 1; i < Sample.Group_Of.size(); i++)
    if (Sample.Group_Of[i] < Sample.Group_Of[i - 1]) return i;
  return Sample.Group_Of.size();
}

// The whole input's fit and report, as arcfit_fit_groups and
// arcfit_report make them.
int Fit_Whole(const T_Sample &Whole, const arcfit_fit_options &Options,
              bool Json, bool Residuals, const char *Input,
              const std::function<void(const std::string &)> &Tell,
              Report_Writer *To, int *Code) {
  const std::size_t At = Again(Whole);
  if (At < Whole.Group_Of.size())
    Tell(
        "warning: group '" +
        Reader_Quote(Whole.Group_Names[Whole.Group_Of[At]], std::string::npos) +
        "' appears again on line " + std::to_string(Whole.Lines[At]) +
        ", after other groups: every point is held to fit the groups");
  T_Results Results(Whole.Group_Names.size());
  const int Status = Api_Fit_Sample(Whole, Options, Results.Fits.data());
  for (std::size_t g = 0; g < Whole.Group_Names.size(); g++)
    Tell_Group(Whole, Results.Fits[g], g, Tell);
  const T_Group_Index Index = Group_Index(Whole);
  const bool Written =
      Json ? Report_Groups_Json(To, Whole, Index, Results.Fits.data(),
                                Residuals, Input, Code)
           : Report_Groups_Text(To, Whole, Index, Results.Fits.data(),
                                Residuals, Code);
  return Written ? Status : ARCFIT_STATUS_UNWRITTEN;
}

// What the call refuses before it reads: BAD_OPTIONS with the message.
int Refuse(const arcfit_read_options *Read, const arcfit_fit_options *Options,
           const arcfit_report_options *Report, arcfit_writer Write,
           std::string *Error) {
  const int Status = Api_Check(Options, Error);
  if (Status != ARCFIT_STATUS_FITTED) return Status;
  if (Options->circles != 0 || Options->trace != nullptr)
    *Error = Options->circles != 0
                 ? "circles: a group is one circle"
                 : "trace: the groups' steps would interleave";
  else if (Read == nullptr || Read->group == nullptr || *Read->group == '\0')
    *Error = "group: no column names the groups";
  else if (Read->dimensions == 3)
    *Error = "dimensions: groups are of circles in the plane";
  else if (Report == nullptr || Write == nullptr ||
           (Report->format != ARCFIT_FORMAT_TEXT &&
            Report->format != ARCFIT_FORMAT_JSON))
    *Error = "format: groups are reported as text or JSON";
  else
    return ARCFIT_STATUS_FITTED;
  return ARCFIT_STATUS_BAD_OPTIONS;
}

}  // namespace

extern "C" {

int arcfit_fit_groups_stream(const char *path, const char *name,
                             const arcfit_read_options *read,
                             const arcfit_fit_options *options,
                             const arcfit_report_options *report,
                             arcfit_writer write, void *context,
                             arcfit_teller tell, void *tell_context, int *code,
                             char *message, std::size_t size) {
  Api_Copy("", message, size);
  int Ignored = 0;
  int *Code = code != nullptr ? code : &Ignored;
  *Code = 0;
  if (path == nullptr) return ARCFIT_STATUS_BAD_OPTIONS;
  std::string Error;
  const int Status = Api_Guard([&]() -> int {
    const int Refused = Refuse(read, options, report, write, &Error);
    if (Refused != ARCFIT_STATUS_FITTED) return Refused;
    const Api_Call_Scope Call(*options);
    const std::string Name = name != nullptr ? name : path;
    const bool Json = report->format == ARCFIT_FORMAT_JSON;
    const bool Residuals = report->residuals != 0;
    const std::function<void(const std::string &)> Tell =
        [&](const std::string &Line) {
          if (tell != nullptr) tell(tell_context, Line.c_str());
        };
    T_Stream Stream(*options, Json, Residuals, report->input);
    if (!Stream.Open(&Error)) {
      *Code = errno != 0 ? errno : EIO;
      return ARCFIT_STATUS_UNWRITTEN;
    }
    T_Sample Reading;
    T_Sample Whole;
    const Reader_Stream_Status Read = Reader_Stream(
        path, Name, Api_Reader_Options(read),
        [&](const T_Sample &Sample, std::size_t Kept, bool Final,
            std::size_t *Taken) {
          return Stream.Take(Sample, Kept, Final, Taken);
        },
        &Reading, &Whole, &Error);
    if (Read == Reader_Stream_Status::Failed) return ARCFIT_STATUS_BAD_INPUT;
    const std::size_t Points = Read == Reader_Stream_Status::Whole
                                   ? Whole.Points.size()
                                   : Stream.Points();
    if (Points == 0) {
      Error = "no points in " + Name;
      return ARCFIT_STATUS_BAD_INPUT;
    }
    Report_Writer To(write, context);
    if (Read == Reader_Stream_Status::Whole) {
      Stream.Drop();  // its fits are not wanted, nor its threads beside these
      return Fit_Whole(Whole, *options, Json, Residuals, report->input, Tell,
                       &To, Code);
    }
    if (!Stream.Finish(Tell, &To, Code)) return ARCFIT_STATUS_UNWRITTEN;
    return Stream.Status();
  });
  if (Api_Lost(Status)) Error = Api_Lost_Text(Status);
  Api_Copy(Error, message, size);
  return Status;
}

}  // extern "C"
