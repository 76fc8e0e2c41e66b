#include "fit/read/Blocks.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

bool Grouped(const T_Records &R) { return R.Group != Columns_No_Group; }
// A third number a point: its z, or its weight (kept as z while reading).
bool Spatial(const T_Records &R) {
  return R.Options.Dimensions == 3 || !R.Options.Weights.empty();
}

// The points a byte of the input makes, as its start shows; 0 when the
// start is too short to tell.
double Density(const T_Input &In, std::size_t Unread, const T_Records &R) {
  const uint64_t Read = In.Got - Unread;
  if (R.Kept < 1000 || Read == 0) return 0.0;
  return static_cast<double>(R.Kept) / static_cast<double>(Read);
}

// Huge pages for the storage of a large table: the thread that grows the
// tables for the blocks in flight takes a fault a 2 MiB instead of one a
// 4 KiB page, which would make most of its work.
template <class Item>
void Huge_Pages(std::vector<Item> *Table) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t Huge = uintptr_t{2} << 20;
  char *Begin = reinterpret_cast<char *>(Table->data());
  const std::size_t Bytes = Table->capacity() * sizeof(Item);
  const uintptr_t Skip =
      (Huge - reinterpret_cast<uintptr_t>(Begin) % Huge) % Huge;
  if (Bytes <= Skip + Huge) return;
  const std::size_t Length = (Bytes - Skip) / Huge * Huge;
  (void)madvise(Begin + Skip, Length, MADV_HUGEPAGE);
#else
  (void)Table;
#endif
}

// Capacity for Count points in the tables.
void Reserve(T_Records *R, std::size_t Count) {
  T_Sample &S = *R->Sample;
  S.Points.reserve(Count);
  S.Lines.reserve(Count);
  if (Spatial(*R)) S.Z.reserve(Count);
  if (Grouped(*R)) S.Group_Of.reserve(Count);
  Huge_Pages(&S.Points);
  Huge_Pages(&S.Z);
  Huge_Pages(&S.Lines);
  Huge_Pages(&S.Group_Of);
}

// Room for the rest of a regular file at the density of its start, and a
// tenth more: pages not written are not taken, so too much room costs
// address space only, and tables that do not grow are not copied.
void Expect(const T_Input &In, std::size_t Unread, T_Records *R) {
  if (In.Size <= In.Got) return;
  const auto Bytes = static_cast<double>(In.Size - In.Got);
  const double Most = Bytes / 4.0 + 1.0;  // "1 2\n" is the least a point takes
  const double Count =
      std::min(Most, 1.1 * Density(In, Unread, *R) * Bytes);
  Reserve(R, R->Kept + static_cast<std::size_t>(Count));
}

// The line ends of Text, sixteen bytes at a time where SSE2 is (every
// x86-64), else eight: a byte of a word xor a word of line ends is zero
// where Text has one. Counted by the thread that reads the blocks, for each
// block's room, so it must cost little beside the parsing.
std::size_t Line_Ends(std::string_view Text) {
  const char *p = Text.data();
  std::size_t i = 0;
  std::size_t Count = 0;
#if defined(__SSE2__)
  const __m128i Ends = _mm_set1_epi8('\n');
  while (i + 16 <= Text.size()) {
    // Up to 255 vectors summed a byte a lane (a match is -1), then added.
    __m128i Lanes = _mm_setzero_si128();
    for (int k = 0; k < 255 && i + 16 <= Text.size(); k++, i += 16) {
      const __m128i Bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
      Lanes = _mm_sub_epi8(Lanes, _mm_cmpeq_epi8(Bytes, Ends));
    }
    const __m128i Sums = _mm_sad_epu8(Lanes, _mm_setzero_si128());
    Count += static_cast<std::size_t>(_mm_cvtsi128_si32(Sums)) +
             static_cast<std::size_t>(
                 _mm_cvtsi128_si32(_mm_srli_si128(Sums, 8)));
  }
#else
  constexpr uint64_t Ones = 0x0101010101010101ULL;
  constexpr uint64_t Lows = 0x7f7f7f7f7f7f7f7fULL;
  while (i + 8 <= Text.size()) {
    uint64_t Lanes = 0;
    for (int k = 0; k < 255 && i + 8 <= Text.size(); k++, i += 8) {
      uint64_t Word;
      std::memcpy(&Word, p + i, sizeof Word);
      const uint64_t x = Word ^ (Ones * '\n');
      Lanes += (~(((x & Lows) + Lows) | x) >> 7) & Ones;
    }
    Count += static_cast<std::size_t>((Lanes * Ones) >> 56);
  }
#endif
  for (; i < Text.size(); i++) Count += p[i] == '\n' ? 1 : 0;
  return Count;
}

// A piece of the input, whole lines unless a line is longer than a block,
// parsed apart from the rest as if a record began where it begins, its
// plain lines' points written straight into the tables.
struct T_Piece {
  // Its text is the first Length bytes of Bytes, which never shrinks, so
  // that a block is read into storage already there instead of storage
  // zeroed for it first, on the thread that reads the blocks.
  std::string Bytes;
  std::size_t Length = 0;
  bool Final = false;
  uint64_t Line = 0;       // of its first byte
  std::size_t Offset = 0;  // of its room in the tables
  std::size_t Ends = 0;  // its line ends
  // Those, and a last line without one: the most points it makes.
  std::size_t Room = 0;
  T_Point *Points = nullptr;  // its room in each table
  double *Z = nullptr;
  uint32_t *Lines = nullptr;
  uint32_t *Group_Of = nullptr;
  // What its parse found: the points, the bytes of the plain lines read
  // and the line ends in them, the group names.
  std::size_t Count = 0;
  std::size_t Used = 0;
  uint64_t Passed = 0;
  T_Plain_Names Names;
  bool Done = false;  // under the pool's lock
  // Storage of the tables beyond the room of the pieces in flight, whose
  // pages its thread takes before it parses (see Warm).
  struct T_Span {
    void *Begin;
    std::size_t Bytes;
  } Warm[4] = {};
};

// The pages of the tables' storage that the pieces after the next few will
// be given, taken (zero, as the system gives them) by a thread of the pool:
// else the thread that grows the tables for them would take every fault.
void Warm(const T_Piece::T_Span &Span) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (Span.Bytes == 0) return;
  const auto Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  char *Begin = static_cast<char *>(Span.Begin);
  const uintptr_t Before = reinterpret_cast<uintptr_t>(Begin) % Page;
  // An older system refuses it, and then the faults stay where they were.
  (void)madvise(Begin - Before, Span.Bytes + Before, MADV_POPULATE_WRITE);
#else
  (void)Span;
#endif
}

std::string_view Text_Of(const T_Piece &P) {
  return {P.Bytes.data(), P.Length};
}

void Parse(const T_Plain_Layout &Layout, T_Piece *P) {
  for (const T_Piece::T_Span &Span : P->Warm) Warm(Span);
  P->Names.Clear();  // here rather than by the thread that lands pieces
  T_Cursor Cursor{Text_Of(*P), 0, P->Line, P->Final};
  T_Plain_Out Out{P->Points, P->Z,    P->Lines, P->Group_Of,
                  P->Room,   0,       &P->Names};
  Plain_Lines(Layout, &Cursor, &Out);
  P->Count = Out.Count;
  P->Used = Cursor.Position;
  P->Passed = Cursor.Line - P->Line;
}

// A fixed set of threads, started once for a read, that parse the pieces
// given them; without any to be had, the giver parses.
class T_Pool {
 public:
  T_Pool(const T_Plain_Layout &Layout, unsigned Workers) : Layout_(Layout) {
    try {
      for (unsigned i = 0; i < Workers; i++)
        Threads_.emplace_back(&T_Pool::Work, this);
    } catch (const std::system_error &) {
      // No more threads to be had: those started do the work.
    }
  }
  T_Pool(const T_Pool &) = delete;
  T_Pool &operator=(const T_Pool &) = delete;
  // Pieces not yet begun are dropped: the read has failed.
  ~T_Pool() {
    {
      const std::lock_guard<std::mutex> Lock(Mutex_);
      Stop_ = true;
    }
    Queued_.notify_all();
    for (std::thread &Thread : Threads_) Thread.join();
  }

  void Give(T_Piece *P) {
    if (Threads_.empty()) {
      Parse(Layout_, P);
      P->Done = true;
      return;
    }
    {
      const std::lock_guard<std::mutex> Lock(Mutex_);
      P->Done = false;
      Queue_.push_back(P);
    }
    Queued_.notify_one();
  }

  // Until P is parsed, parsing the pieces not yet begun meanwhile: the
  // giver is one of the pool's threads while it waits.
  void Wait(T_Piece *P) {
    std::unique_lock<std::mutex> Lock(Mutex_);
    while (!P->Done) {
      if (Queue_.empty())
        Finished_.wait(Lock);
      else
        Take(&Lock);
    }
  }

 private:
  // Parses the first piece of the queue, the lock held around the queue.
  void Take(std::unique_lock<std::mutex> *Lock) {
    T_Piece *P = Queue_.front();
    Queue_.pop_front();
    Lock->unlock();
    Parse(Layout_, P);
    Lock->lock();
    P->Done = true;
    Finished_.notify_all();
  }

  void Work() {
    std::unique_lock<std::mutex> Lock(Mutex_);
    for (;;) {
      Queued_.wait(Lock, [this] { return Stop_ || !Queue_.empty(); });
      if (Stop_) return;
      Take(&Lock);
    }
  }

  const T_Plain_Layout &Layout_;
  std::mutex Mutex_;
  std::condition_variable Queued_;
  std::condition_variable Finished_;
  std::deque<T_Piece *> Queue_;
  bool Stop_ = false;
  std::vector<std::thread> Threads_;
};

// Takes a parsed piece into the sample. Its points stand only if it begins
// where a record begins: when the serial reader has nothing pending. After
// its last plain line, or in place of all of them, the serial reader goes
// on, so an error is found, and named, as in a serial run.
bool Land(T_Piece *P, T_Records *R, std::string *Pending) {
  if (Pending->empty() && R->Line == P->Line) {
    Records_Take(R, P->Offset, P->Count, P->Names);
    R->Line += P->Passed;
    Pending->assign(Text_Of(*P).substr(P->Used));
  } else {
    Pending->append(Text_Of(*P));
  }
  return Records_Pending(R, Pending, P->Final);
}

// The tables' storage from From to To (points), for Warm.
void Warm_Later(T_Piece *P, std::size_t From, std::size_t To,
                const T_Records &R) {
  T_Sample &S = *R.Sample;
  const std::size_t Count = To - From;
  P->Warm[0] = {S.Points.data() + From, Count * sizeof(T_Point)};
  P->Warm[1] = {S.Lines.data() + From, Count * sizeof(uint32_t)};
  P->Warm[2] = Grouped(R) ? T_Piece::T_Span{S.Group_Of.data() + From,
                                            Count * sizeof(uint32_t)}
                          : T_Piece::T_Span{nullptr, 0};
  P->Warm[3] = Spatial(R) ? T_Piece::T_Span{S.Z.data() + From,
                                            Count * sizeof(double)}
                          : T_Piece::T_Span{nullptr, 0};
}

// The room of a piece at *Offset, the tables grown to hold it; their
// storage moves only with no piece in flight.
void Place(T_Piece *P, std::size_t Offset, T_Records *R) {
  T_Sample &S = *R->Sample;
  const std::size_t End = Offset + P->Room;
  if (S.Points.size() < End) {
    S.Points.resize(End);
    S.Lines.resize(End);
    if (Spatial(*R)) S.Z.resize(End);
    if (Grouped(*R)) S.Group_Of.resize(End);
  }
  P->Offset = Offset;
  P->Points = S.Points.data() + Offset;
  P->Z = Spatial(*R) ? S.Z.data() + Offset : nullptr;
  P->Lines = S.Lines.data() + Offset;
  P->Group_Of = Grouped(*R) ? S.Group_Of.data() + Offset : nullptr;
}

bool Read_Failure(T_Input *In) {
  *In->Error = "cannot read '" +
               Reader_Quote(In->Owned ? In->Path : "<stdin>") +
               "': " + std::strerror(errno);
  return false;
}

bool Copy_Failure(T_Input *In) {
  *In->Error = "cannot keep a copy of '" +
               Reader_Quote(In->Owned ? In->Path : "<stdin>") +
               "' to read again: " + std::strerror(errno);
  return false;
}

// The next block of the input into Buffer, room for a block: *Got bytes.
bool Read_Block(T_Input *In, char *Buffer, std::size_t *Got) {
  *Got = std::fread(Buffer, 1, In->Block, In->File);
  In->Got += *Got;
  In->Final = *Got < In->Block;
  if (In->Final && std::ferror(In->File) != 0) return Read_Failure(In);
  if (In->Copy != nullptr && std::fwrite(Buffer, 1, *Got, In->Copy) != *Got)
    return Copy_Failure(In);
  return true;
}

// The next piece: what the last left after its last line end, and a block.
bool Next_Piece(T_Input *In, std::string *Tail, T_Piece *P) {
  const std::size_t Held = Tail->size();
  if (P->Bytes.size() < Held + In->Block) P->Bytes.resize(Held + In->Block);
  (void)Tail->copy(P->Bytes.data(), Held);
  Tail->clear();
  std::size_t Got = 0;
  if (!Read_Block(In, P->Bytes.data() + Held, &Got)) return false;
  P->Length = Held + Got;
  P->Final = In->Final;
  const std::size_t End = Text_Of(*P).rfind('\n');
  if (!P->Final && End != std::string_view::npos) {
    Tail->assign(Text_Of(*P).substr(End + 1));
    P->Length = End + 1;
  }
  const bool Unended =
      P->Final && P->Length > 0 && P->Bytes[P->Length - 1] != '\n';
  P->Ends = Line_Ends(Text_Of(*P));
  P->Room = P->Ends + (Unended ? 1 : 0);
  return true;
}

// The pieces' storage, freed, to the system: the release of a mapped block
// raises glibc's threshold for mapping the next ones, so that most pieces
// come from the heap, which would keep them through the fit.
void Give_Back() {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

// The rest of the input in pieces parsed by a pool of Threads threads, this
// one among them while it waits for a piece, no more than two a thread in
// flight. Each piece's room follows the last's:
// a piece makes at most a point a line end (a last line without one
// counts), so neither the pieces in flight nor the serial reader, which
// reads no further than the piece it lands, write into another's room.
// Lines that make no point leave a gap, which the points after it close
// as they land.
bool Parallel(T_Input *In, const T_Plain_Layout &Layout, unsigned Threads,
              T_Records *R, std::string *Pending, uint64_t Until) {
  std::string Tail = std::move(*Pending);
  Pending->clear();
  std::vector<std::unique_ptr<T_Piece>> Spare;
  std::deque<std::unique_ptr<T_Piece>> Flights;
  T_Pool Pool(Layout, Threads - 1);  // stopped before the pieces go
  const auto Land_First = [&] {
    Pool.Wait(Flights.front().get());
    const bool Landed = Land(Flights.front().get(), R, Pending);
    Spare.push_back(std::move(Flights.front()));
    Flights.pop_front();
    return Landed;
  };
  uint64_t Line = R->Line;
  std::size_t Offset = R->Kept;
  std::size_t Warm_To = 0;  // the storage given to Warm so far
  bool Read = true;
  while (Read && !In->Final && In->Got < Until) {
    std::unique_ptr<T_Piece> Piece;
    if (Spare.empty()) {
      Piece = std::make_unique<T_Piece>();
    } else {
      Piece = std::move(Spare.back());
      Spare.pop_back();
    }
    if (!Next_Piece(In, &Tail, Piece.get())) return false;
    Piece->Line = Line;
    Line += Piece->Ends;
    if (Offset + Piece->Room > R->Sample->Points.capacity()) {
      while (Read && !Flights.empty()) Read = Land_First();
      if (!Read) break;
      Reserve(R, std::max(2 * R->Sample->Points.capacity(),
                          R->Kept + Piece->Room));
      Warm_To = 0;
    }
    if (Flights.empty()) Offset = R->Kept;  // no gap to carry
    Place(Piece.get(), Offset, R);
    Offset += Piece->Room;
    // The room of the pieces after those in flight, within the storage.
    const std::size_t Ahead = std::min(
        R->Sample->Points.capacity(), Offset + std::size_t{4} * Threads * Piece->Room);
    Warm_Later(Piece.get(), std::max(Warm_To, Offset), std::max(Ahead, Offset),
               *R);
    Warm_To = std::max(Warm_To, Ahead);
    Pool.Give(Piece.get());
    Flights.push_back(std::move(Piece));
    if (Flights.size() >= 2 * static_cast<std::size_t>(Threads))
      Read = Land_First();
  }
  while (Read && !Flights.empty()) Read = Land_First();
  // Stopped short of the end: what follows the last piece's last line end
  // is read after what the pieces left.
  Pending->append(Tail);
  return Read;
}

}  // namespace

bool Blocks_Open(T_Input *In) {
  const bool Standard = In->Path == "-";
  if (!Standard) In->Owned.reset(std::fopen(In->Path.c_str(), "rb"));
  In->File = Standard ? stdin : In->Owned.get();
  if (In->File == nullptr) {
    *In->Error =
        "cannot open '" + Reader_Quote(In->Path) + "': " + std::strerror(errno);
    return false;
  }
  struct stat Status {};
  if (fstat(fileno(In->File), &Status) == 0 && S_ISREG(Status.st_mode)) {
    In->Size = static_cast<uint64_t>(Status.st_size);
    In->Start = ftello(In->File);
    In->Regular = In->Start >= 0;
  }
  return true;
}

bool Blocks_Next(T_Input *In, std::string *Text) {
  const std::size_t Held = Text->size();
  Text->resize(Held + In->Block);
  std::size_t Got = 0;
  const bool Read = Read_Block(In, &(*Text)[Held], &Got);
  Text->resize(Held + Got);
  return Read;
}

bool Blocks_Again(T_Input *In) {
  In->Final = false;
  In->Got = 0;
  errno = 0;
  if (In->Regular) {
    if (fseeko(In->File, In->Start, SEEK_SET) == 0) return true;
    return Read_Failure(In);
  }
  if (In->Copy == nullptr) return Read_Failure(In);
  std::string Rest;
  while (!In->Final) {
    Rest.clear();
    if (!Blocks_Next(In, &Rest)) return false;
  }
  In->File = In->Copy;
  In->Copy = nullptr;
  In->Final = false;
  In->Got = 0;
  if (std::fflush(In->File) == 0 && std::fseek(In->File, 0, SEEK_SET) == 0)
    return true;
  return Copy_Failure(In);
}

bool Blocks_Rest(T_Input *In, const T_Plain_Layout &Layout, unsigned Threads,
                 T_Records *R, std::string *Pending) {
  Expect(*In, Pending->size(), R);
  bool Read = true;
  if (Threads > 1) {
    Read = Parallel(In, Layout, Threads, R, Pending, UINT64_MAX);
    Give_Back();
  }
  while (Read && !In->Final)
    Read = Blocks_Next(In, Pending) && Records_Pending(R, Pending, In->Final);
  return Read;
}

bool Blocks_Window(T_Input *In, const T_Plain_Layout &Layout, unsigned Threads,
                   T_Records *R, std::string *Pending, uint64_t Bytes) {
  if (Threads > 1)
    return Parallel(In, Layout, Threads, R, Pending, In->Got + Bytes);
  return Blocks_Next(In, Pending) && Records_Pending(R, Pending, In->Final);
}
