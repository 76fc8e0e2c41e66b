// Reading points for the C API: the fitting layer's reader, its sample
// kept in the arcfit_sample it fills.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "fit/api/Api.h"

namespace {

// The samples the reader made and the caller still holds: few at a time,
// so a list, which holding one adds to without a request for storage.
std::mutex Samples_Lock;
// Head of a doubly linked list whose links lie in the samples themselves. It is read and changed
// only under Samples_Lock.
T_Api_Sample *First_Sample = nullptr;

// Puts Own at the head. Its Previous is not set here and must be null, as Release takes a sample
// with a Previous to have a neighbour before it. A sample may be held once only.
void Hold(T_Api_Sample *Own) {
  const std::lock_guard<std::mutex> Held(Samples_Lock);
  Own->Next = First_Sample;
  if (First_Sample != nullptr) First_Sample->Previous = Own;
  First_Sample = Own;
}

// Unlinks Own without walking the list, wherever it stands; if it was the head, the next one takes
// its place. Own itself is not deleted, which is left to the caller.
void Release(T_Api_Sample *Own) {
  const std::lock_guard<std::mutex> Held(Samples_Lock);
  if (Own->Previous != nullptr) Own->Previous->Next = Own->Next;
  if (Own->Next != nullptr) Own->Next->Previous = Own->Previous;
  if (First_Sample == Own) First_Sample = Own->Next;
}

}  // namespace

// A null record, or a null member, leaves the reader's own default standing. A decimal that is
// neither comma nor point falls back to detection, and any dimensions but 3 to 2; Read has by then
// refused all but 0, 2 and 3.
T_Reader_Options Api_Reader_Options(const arcfit_read_options *Options) {
  T_Reader_Options R;
  if (Options == nullptr) return R;
  if (Options->columns != nullptr) R.Columns = Options->columns;
  if (Options->group != nullptr) R.Group = Options->group;
  if (Options->weights != nullptr) R.Weights = Options->weights;
  R.Decimal = Options->decimal == ARCFIT_DECIMAL_COMMA   ? Reader_Decimal::Comma
              : Options->decimal == ARCFIT_DECIMAL_POINT ? Reader_Decimal::Point
                                                         : Reader_Decimal::Detect;
  R.Threads = Options->threads;
  R.Dimensions = Options->dimensions == 3 ? 3 : 2;
  return R;
}

namespace {

// The sample's view of what Own holds.
void Show(T_Api_Sample *Own, int Dimensions, arcfit_sample *Sample) {
  static_assert(sizeof(T_Point) == 2 * sizeof(double),
                "a point is its two coordinates");
  const T_Sample &S = Own->Sample;
  *Sample = arcfit_sample{};
  Sample->storage_ = Own;
  // No point is copied: the caller gets the vector's own storage seen as x, y, x, y. The vectors
  // in Own must not grow after this, or these pointers would dangle.
  Sample->xy = reinterpret_cast<const double *>(S.Points.data());
  Sample->n = S.Points.size();
  Sample->lines = S.Lines.data();
  // Without weights the member stays null, which is how Api_Sample tells that there are none.
  if (!S.Weights.empty()) Sample->weights = S.Weights.data();
  Sample->dimensions = 2;
  if (Dimensions == 3) {
    // The API's points interleave their coordinates; the reader keeps z
    // apart, beside the points the circle's fits take.
    static_assert(sizeof(T_Point3) == 3 * sizeof(double),
                  "a point in space is its three coordinates");
    Own->Xyz.resize(S.Points.size());
    // Z runs parallel to Points, so the reader must have been asked for three dimensions, or Z[i]
    // would have nothing to give. Points (1, 2) and (3, 4) with Z of 5 and 6 become 1, 2, 5, 3, 4,
    // 6.
    for (std::size_t i = 0; i < S.Points.size(); i++)
      Own->Xyz[i] = T_Point3{S.Points[i].X, S.Points[i].Y, S.Z[i]};
    Sample->xyz = reinterpret_cast<const double *>(Own->Xyz.data());
    Sample->dimensions = 3;
  }
  // With no groups the group members stay null and zero from the reset above.
  if (S.Group_Of.empty() && S.Group_Names.empty()) return;
  Sample->group_of = S.Group_Of.data();
  for (const std::string &Name : S.Group_Names) {
    // The pointers lead into the strings of S.Group_Names, which must stay unchanged while the
    // sample is held. The sizes go beside them, so a name may contain a null byte.
    Own->Names.push_back(Name.c_str());
    Own->Name_Sizes.push_back(Name.size());
  }
  Sample->group_names = Own->Names.data();
  Sample->group_name_sizes = Own->Name_Sizes.data();
  Sample->groups = S.Group_Names.size();
}

// The whole pages of a table's room beyond its items, given back to the
// system: a sample is not added to once read, and the reader takes the
// pages of the room it expects ahead of the points (up to a tenth more
// than the file's start foretold), which would otherwise stay taken
// through the fit.
template <class Item>
void Give_Back_Room(std::vector<Item> *Table) {
#if defined(__linux__) && defined(MADV_DONTNEED)
  const auto Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  char *Begin = reinterpret_cast<char *>(Table->data());
  const auto At = reinterpret_cast<uintptr_t>(Begin);
  // The first whole page after the items, and the end of the room's last
  // whole page.
  const uintptr_t From =
      (At + Table->size() * sizeof(Item) + Page - 1) / Page * Page;
  // From is rounded up and To down, so no page shared with the items or with other storage is
  // touched. With 4096-byte pages, 1000 doubles at 40960 end at 48960, and From is 49152; room for
  // 3000 ends at 64960, and To is 61440: three pages go back. In a small table To can fall below
  // From, and the unsigned difference would wrap, hence the test. The vector keeps its capacity.
  const uintptr_t To = (At + Table->capacity() * sizeof(Item)) / Page * Page;
  if (To > From) (void)madvise(Begin + (From - At), To - From, MADV_DONTNEED);
#else
  (void)Table;
#endif
}

void Give_Back_Room(T_Sample *S) {
  Give_Back_Room(&S->Points);
  Give_Back_Room(&S->Z);
  Give_Back_Room(&S->Lines);
  Give_Back_Room(&S->Group_Of);
  Give_Back_Room(&S->Weights);
}

// Read(Sample, Error) into a new sample, or the failure with its message.
template <typename Reader>
int Read(const Reader &Read_Into, const arcfit_read_options *Options,
         arcfit_sample *Sample, char *Message, std::size_t Size) {
  // Without a sample there is nowhere to put a result, so this returns before the message is
  // touched.
  if (Sample == nullptr) return ARCFIT_STATUS_BAD_OPTIONS;
  // 0: a caller's record filled before dimensions were a member.
  const int Dimensions = Options != nullptr ? Options->dimensions : 2;
  if (Dimensions != 0 && Dimensions != 2 && Dimensions != 3) {
    *Sample = arcfit_sample{};
    Api_Copy("dimensions: " + std::to_string(Dimensions) + " is neither 2 nor 3",
             Message, Size);
    return ARCFIT_STATUS_BAD_OPTIONS;
  }
  *Sample = arcfit_sample{};
  Api_Copy("", Message, Size);
  // Exceptions must not reach a C caller, so all that may throw after the checks runs inside
  // Api_Guard, which turns a throw into a status.
  const int Status = Api_Guard([&]() -> int {
    auto *Own = new T_Api_Sample();
    std::string Error;
    bool Read = false;
    try {
      Read = Read_Into(&Own->Sample, &Error);
      // Room is given back before Show takes its pointers; the items do not move in either case.
      if (Read) Give_Back_Room(&Own->Sample);
      if (Read) Show(Own, Dimensions == 3 ? 3 : 2, Sample);
    } catch (...) {
      *Sample = arcfit_sample{};
      // Show may have filled Sample before it threw, so the caller's record is emptied too: it
      // would otherwise point into the storage deleted here. The exception then goes on to
      // Api_Guard.
      delete Own;
      throw;
    }
    // Held last, once the sample is complete, so that a search on another thread never meets a
    // half-filled one. From here the caller owns it, through storage_, until arcfit_sample_free.
    if (Read) Hold(Own);
    if (Read) return ARCFIT_STATUS_FITTED;
    delete Own;
    Api_Copy(Error, Message, Size);
    return ARCFIT_STATUS_BAD_INPUT;
  });
  // The function inside never returns this status itself, so it comes from the guard, and no
  // message has been written for it yet.
  if (Status == ARCFIT_STATUS_OUT_OF_MEMORY) Api_Copy("out of memory", Message, Size);
  return Status;
}

std::string Name_Or(const char *Name, const char *Otherwise) {
  return Name != nullptr ? Name : Otherwise;
}

}  // namespace

// Recognises points that the reader made by their address and exact count, so that a fit can use
// them in place. The first 50 of a sample of 100 do not match and are treated as the caller's own.
// The lock covers the search alone: the result is good until the sample is freed, so no thread may
// free it during the fit.
const T_Sample *Api_Own_Sample(const double *Xy, std::size_t N) {
  if (Xy == nullptr || N == 0) return nullptr;
  const std::lock_guard<std::mutex> Held(Samples_Lock);
  for (const T_Api_Sample *Own = First_Sample; Own != nullptr; Own = Own->Next)
    if (reinterpret_cast<const double *>(Own->Sample.Points.data()) == Xy &&
        Own->Sample.Points.size() == N)
      return &Own->Sample;
  return nullptr;
}

// A sample read in two dimensions has an empty Xyz, which cannot match, as N is at least 1 here.
const std::vector<T_Point3> *Api_Own_Points3(const double *Xyz,
                                             std::size_t N) {
  if (Xyz == nullptr || N == 0) return nullptr;
  const std::lock_guard<std::mutex> Held(Samples_Lock);
  for (const T_Api_Sample *Own = First_Sample; Own != nullptr; Own = Own->Next)
    if (reinterpret_cast<const double *>(Own->Xyz.data()) == Xyz &&
        Own->Xyz.size() == N)
      return &Own->Xyz;
  return nullptr;
}

Api_Input::Api_Input(const double *Xy, std::size_t N, const uint32_t *Lines)
    : Given_Lines_(Lines) {
  const T_Sample *Own = Api_Own_Sample(Xy, N);
  if (Own != nullptr)
    Points_ = &Own->Points;
  else
    Own_Points_ = Api_Points(Xy, N);
  // Points and lines are matched separately: a caller may pass the sample's points with other line
  // numbers, and those are then taken from Given_Lines_.
  if (Own != nullptr && Lines == Own->Lines.data()) Lines_ = &Own->Lines;
}

const std::vector<uint32_t> &Api_Input::Lines() const {
  // The table is made at the first call and kept for later ones, so a fit that never asks for
  // lines does not pay for it. The caller's array must therefore stay valid until then, not just
  // during construction.
  if (Lines_ == nullptr) {
    Own_Lines_ = Api_Lines(Given_Lines_, Points_->size());
    Lines_ = &Own_Lines_;
  }
  return *Lines_;
}

const T_Sample &Api_Sample(const arcfit_sample &Sample, T_Sample *Copy) {
  // A sample from the reader is used as it was read: what the caller has since changed in the
  // public members is not seen. One filled by hand has a null storage_ and is copied.
  if (Sample.storage_ != nullptr)
    return static_cast<const T_Api_Sample *>(Sample.storage_)->Sample;
  Copy->Points = Api_Points(Sample.xy, Sample.n);
  Copy->Lines = Api_Lines(Sample.lines, Sample.n);
  if (Sample.weights != nullptr)
    Copy->Weights.assign(Sample.weights, Sample.weights + Sample.n);
  if (Sample.group_of != nullptr)
    Copy->Group_Of.assign(Sample.group_of, Sample.group_of + Sample.n);
  // Names are appended, so Copy must come in empty. Without group_name_sizes each name is measured
  // up to its null byte. The reference returned may be to Copy, which has to outlive it.
  for (std::size_t g = 0; g < Sample.groups; g++)
    Copy->Group_Names.emplace_back(
        Sample.group_names[g],
        Sample.group_name_sizes != nullptr ? Sample.group_name_sizes[g]
                                           : std::char_traits<char>::length(
                                                 Sample.group_names[g]));
  return *Copy;
}

extern "C" {

int arcfit_read_file(const char *path, const char *name,
                     const arcfit_read_options *options, arcfit_sample *sample,
                     char *message, std::size_t size) {
  // Returns before Read is called, so neither the sample nor the message is changed.
  if (path == nullptr) return ARCFIT_STATUS_BAD_OPTIONS;
  return Read(
      [&](T_Sample *Into, std::string *Error) {
        return Reader_Read(path, Name_Or(name, path),
                           Api_Reader_Options(options), Into, Error);
      },
      options, sample, message, size);
}

int arcfit_read_text(const char *text, std::size_t text_size, const char *name,
                     const arcfit_read_options *options, arcfit_sample *sample,
                     char *message, std::size_t size) {
  // A null text with a size of 0 is let through as an empty text; what comes of it is for the
  // reader to say.
  if (text == nullptr && text_size > 0) return ARCFIT_STATUS_BAD_OPTIONS;
  return Read(
      [&](T_Sample *Into, std::string *Error) {
        return Reader_Parse(std::string_view(text, text_size),
                            Name_Or(name, "<text>"),
                            Api_Reader_Options(options), Into, Error);
      },
      options, sample, message, size);
}

void arcfit_sample_free(arcfit_sample *sample) {
  if (sample == nullptr) return;
  auto *Own = static_cast<T_Api_Sample *>(sample->storage_);
  // Taken off the list before the delete, or a search could walk into freed storage. Emptying the
  // record afterwards makes a second free of it harmless, but a copy of the record still holds the
  // old storage_ and must not be freed as well.
  if (Own != nullptr) Release(Own);
  delete Own;
  *sample = arcfit_sample{};
}

int arcfit_read_number(const char *text, double *value) {
  if (text == nullptr || value == nullptr) return ARCFIT_STATUS_BAD_INPUT;
  return Reader_Number(text, value) == Number_Status::Ok
             ? ARCFIT_STATUS_FITTED
             : ARCFIT_STATUS_BAD_INPUT;
}

std::size_t arcfit_quote(const char *text, std::size_t text_size,
                         std::size_t longest, char *out, std::size_t size) {
  std::size_t Length = 0;
  const int Status = Api_Guard([&]() -> int {
    const std::string Quoted =
        Reader_Quote(std::string_view(text != nullptr ? text : "",
                                      text != nullptr ? text_size : 0),
                     longest);
    Api_Copy(Quoted, out, size);
    // The length is that of the whole quoted text, even if Api_Copy cut it: a result of size or
    // more tells the caller that out was too small. If the quoting fails, the result is 0 and out
    // is emptied.
    Length = Quoted.size();
    return ARCFIT_STATUS_FITTED;
  });
  if (Status != ARCFIT_STATUS_FITTED) Api_Copy("", out, size);
  return Length;
}

}  // extern "C"
