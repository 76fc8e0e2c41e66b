/* The fitting API from C99, linked by the C compiler: options and their
   check, a fit and its statuses, reading from text, a report into a
   buffer, and results freed. Exits 0 when every check holds. */
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <arcfit/fit.h>

/* Check adds to this tally and main turns it into the exit status. A failed check does not stop
   the run, so one run can report several failures. */
static int Failures = 0;

/* What states the claim that should hold, and is printed when it does not. The function returns
   either way, so the code after a failed check still runs, on whatever state the failure left. */
static void Check(int Condition, const char *What) {
  if (!Condition) {
    fprintf(stderr, "failed: %s\n", What);
    Failures++;
  }
}

/* A report's bytes, gathered into a buffer. */
typedef struct Buffer {
  char Bytes[8192];
  /* Bytes held, not counting the zero that ends them. Into_Buffer appends at this offset, so it
     must be set to 0 before each report, or the new text would follow the old. */
  size_t Size;
} Buffer;

/* Takes one piece of a report and appends it, so the pieces may be cut anywhere. A return of 0
   means the piece was taken; any other value is an error code. */
static int Into_Buffer(void *Context, const char *Bytes, size_t Size) {
  Buffer *B = (Buffer *)Context;
  /* The test is >= and not > to keep a byte for the ending zero. With 8000 bytes held, a piece of
     191 fits and one of 192 is refused. Nothing is copied on refusal, so what was gathered before
     stays a valid string. */
  if (B->Size + Size >= sizeof B->Bytes) return 28; /* ENOSPC */
  memcpy(B->Bytes + B->Size, Bytes, Size);
  B->Size += Size;
  /* Lies just past Size, so the next piece overwrites it. The checks read Bytes with strstr and
     strncmp, which need it. */
  B->Bytes[B->Size] = '\0';
  return 0;
}

/* A picture's first bytes and its last seven, whatever its size. */
typedef struct Picture_Ends {
  char Head[512];
  char Tail[8];
  /* Counts each byte passed in, including those that no longer fit in Head. */
  size_t Size;
} Picture_Ends;

/* Works byte by byte, so both ends come out right however the writer cuts its output. It never
   refuses, since it keeps a fixed amount. The structure must start zeroed. */
static int Into_Picture(void *Context, const char *Bytes, size_t Size) {
  Picture_Ends *P = (Picture_Ends *)Context;
  size_t i;
  for (i = 0; i < Size; i++, P->Size++) {
    /* Bytes 0 to 510 are stored and the ending zero goes no further than 511; after that Head
       stays as it is. */
    if (P->Size < sizeof P->Head - 1) {
      P->Head[P->Size] = Bytes[i];
      P->Head[P->Size + 1] = '\0';
    }
    /* Slides bytes 1 to 6 down to 0 to 5, which frees index 6 for the new byte and leaves 7 for
       the zero. The ranges overlap, hence memmove. Seven bytes are just enough for the closing svg
       tag and its newline. */
    memmove(P->Tail, P->Tail + 1, sizeof P->Tail - 2);
    P->Tail[sizeof P->Tail - 2] = Bytes[i];
    P->Tail[sizeof P->Tail - 1] = '\0';
  }
  return 0;
}

/* Fails on the first piece with the same code that Into_Buffer uses. It never touches Context, so
   callers pass NULL. */
static int Refusing(void *Context, const char *Bytes, size_t Size) {
  (void)Context;
  (void)Bytes;
  (void)Size;
  return 28;
}

/* One set of options is changed step by step, so each check depends on the values left by those
   before it. */
static void Options_And_Their_Check(void) {
  arcfit_fit_options O;
  char Message[128];
  arcfit_fit_options_init(&O);
  /* Unset is held as NaN, which equals nothing, itself included, so it has to be tested with
     isnan. */
  Check(isnan(O.radius), "the radius is unset by default");
  Check(O.max_iterations == ARCFIT_MAX_ITERATIONS_DEFAULT &&
            O.compute == ARCFIT_COMPUTE_DEFAULT &&
            O.min_points == ARCFIT_MIN_POINTS_DEFAULT &&
            O.seed == ARCFIT_SEED_DEFAULT && O.trace == NULL,
        "the defaults are the header's");
  Check(arcfit_fit_options_check(&O, Message, sizeof Message) ==
                ARCFIT_STATUS_BAD_OPTIONS &&
            strncmp(Message, "radius: ", 8) == 0,
        "an unset radius is refused by name");
  O.radius = 1.0;
  Check(arcfit_fit_options_check(&O, Message, sizeof Message) ==
                ARCFIT_STATUS_FITTED &&
            Message[0] == '\0',
        "a radius is all the defaults need");
  O.max_iterations = 0;
  /* A size of 8 leaves room for seven characters and the ending zero, so the message that starts
     with the option's name stops at "max_ite". */
  Check(arcfit_fit_options_check(&O, Message, 8) ==
                ARCFIT_STATUS_BAD_OPTIONS &&
            strcmp(Message, "max_ite") == 0,
        "a message is cut to its buffer");
  /* Put back to a good value so that the band is the only thing left to refuse. */
  O.max_iterations = ARCFIT_MAX_ITERATIONS_DEFAULT;
  O.band = 0.5;
  Check(arcfit_fit_options_check(&O, NULL, 0) == ARCFIT_STATUS_BAD_OPTIONS,
        "a band without reject or circles is refused, with no buffer");
  O.reject = 1;
  Check(arcfit_fit_options_check(&O, NULL, 0) == ARCFIT_STATUS_FITTED,
        "a band with reject is taken");
}

/* Four x, y pairs: (0, 1), (1, 0), (2, 1) and (1, 2), each at distance 1 from (1, 1). */
static const double Square[8] = {0, 1, 1, 0, 2, 1, 1, 2};

/* R is used for three fits in turn and freed after each, the refused ones included. */
static void A_Fit_And_Its_Statuses(void) {
  arcfit_fit_options O;
  arcfit_fit_result R;
  int Status;
  arcfit_fit_options_init(&O);
  O.radius = 1.0;
  /* The count is of points, not of numbers: 4 for the eight values in Square. */
  Status = arcfit_fit_circle(Square, 4, &O, &R);
  Check(Status == ARCFIT_STATUS_FITTED && R.status == Status,
        "four points on a circle are fitted");
  /* Compared with no tolerance, so a change in the arithmetic that moves even the last bit fails
     here. */
  Check(R.best.centre.x == 1.0 && R.best.centre.y == 1.0,
        "the centre is (1, 1) exactly");
  Check(R.kind == ARCFIT_KIND_CIRCLE && R.points == 4 && R.radius == 1.0 &&
            R.has_statistics && R.error[0] == '\0',
        "the result describes the fit");
  arcfit_fit_result_free(&R);
  arcfit_fit_result_free(&R);
  Check(R.storage_ == NULL, "a freed result is empty, and freed twice");

  Status = arcfit_fit_circle(Square, 1, &O, &R);
  Check(Status == ARCFIT_STATUS_TOO_FEW && R.error[0] != '\0',
        "one point is too few, with the reason");
  arcfit_fit_result_free(&R);

  O.radius = -1.0;
  Status = arcfit_fit_circle(Square, 4, &O, &R);
  Check(Status == ARCFIT_STATUS_BAD_OPTIONS &&
            strncmp(R.error, "radius: ", 8) == 0,
        "every entry point checks the options");
  arcfit_fit_result_free(&R);

  Check(strcmp(arcfit_fit_status_text(ARCFIT_STATUS_FITTED), "fitted") == 0 &&
            strcmp(arcfit_fit_status_text(ARCFIT_STATUS_OUT_OF_MEMORY),
                   "out of memory") == 0 &&
            arcfit_fit_status_text(-5) != NULL,
        "each status has its text, an unknown one too");
  Check(strcmp(arcfit_version(), ARCFIT_VERSION_STRING) == 0,
        "the library is the header's version");
}

static void Reading_And_A_Report(void) {
  const char Text[] = "x;y\n0;1\n1;0\n2;1\n1;2\n";
  const char Bad[] = "0,1\n1,zero\n";
  arcfit_read_options Reading;
  arcfit_sample Sample;
  arcfit_fit_options O;
  arcfit_fit_result R;
  arcfit_report_options Report;
  Buffer Out;
  char Message[128];
  int Code = 0;

  arcfit_read_options_init(&Reading);
  /* Index 7 is the y of the fourth point, 2 * 3 + 1. */
  Check(arcfit_read_text(Text, strlen(Text), "square", &Reading, &Sample,
                         Message, sizeof Message) == ARCFIT_STATUS_FITTED &&
            Sample.n == 4 && Sample.lines[0] == 2 && Sample.xy[7] == 2.0,
        "points read from text, with their lines");
  arcfit_fit_options_init(&O);
  O.radius = 1.0;
  Check(arcfit_fit_circle(Sample.xy, Sample.n, &O, &R) == ARCFIT_STATUS_FITTED,
        "the points read are fitted");
  arcfit_report_options_init(&Report);
  Out.Size = 0;
  /* 33 is the length of the whole expected text, so the report may go on after these three lines. */
  Check(arcfit_report(&R, 1, &Sample, &Report, Into_Buffer, &Out, &Code) ==
                ARCFIT_STATUS_FITTED &&
            strncmp(Out.Bytes, "centre: 1, 1\nradius: 1\npoints: 4\n", 33) ==
                0,
        "the text report, into a buffer");
  Report.format = ARCFIT_FORMAT_JSON;
  Report.residuals = 1;
  Out.Size = 0;
  Check(arcfit_report(&R, 1, &Sample, &Report, Into_Buffer, &Out, &Code) ==
                ARCFIT_STATUS_FITTED &&
            strstr(Out.Bytes, "\"line\": 5") != NULL,
        "the JSON report names the points' lines");
  Check(arcfit_report(&R, 1, &Sample, &Report, Refusing, NULL, &Code) ==
                ARCFIT_STATUS_UNWRITTEN &&
            Code == 28,
        "a writer's failure is the report's, with its code");
  arcfit_fit_result_free(&R);
  arcfit_sample_free(&Sample);
  arcfit_sample_free(&Sample);

  Check(arcfit_read_text(Bad, strlen(Bad), "bad", &Reading, &Sample, Message,
                         sizeof Message) == ARCFIT_STATUS_BAD_INPUT &&
            strcmp(Message, "bad:2: column 2: 'zero' is not a number") == 0 &&
            Sample.n == 0,
        "text that is not points is refused with the reader's message");
  arcfit_sample_free(&Sample);
}

/* Points on a sphere of radius 2 about (1, -2, 3), read as three columns
   and fitted: its centre to the last digits, each point's deviation 0,
   the report, and what a shape in space refuses. */
static void A_Sphere(void) {
  /* The sixth point is off the centre by (1, 1, 1.41421356237309), and 1 + 1 + 2 = 4, so its
     distance is 2 up to rounding. Its comma is a decimal mark, with semicolons between the
     columns. */
  static const char Text[] =
      "x;y;z\n3;-2;3\n-1;-2;3\n1;0;3\n1;-4;3\n1;-2;5\n2;-1;4,41421356237309\n";
  arcfit_read_options Reading;
  arcfit_sample Sample;
  arcfit_fit_options O;
  arcfit_space_result R;
  arcfit_report_options Report;
  Buffer Out;
  Picture_Ends Picture;
  char Message[256];
  int Code = 0;
  size_t i;
  /* Into_Picture shifts and extends what is already there, so it needs zeroed buffers. */
  memset(&Picture, 0, sizeof Picture);
  arcfit_read_options_init(&Reading);
  Reading.dimensions = 3;
  /* The size leaves out the literal's ending zero. Index 17 is the z of the sixth point, 3 * 5 +
     2. */
  Check(arcfit_read_text(Text, sizeof Text - 1, "sphere", &Reading, &Sample,
                         Message, sizeof Message) == ARCFIT_STATUS_FITTED &&
            Sample.n == 6 && Sample.dimensions == 3 && Sample.xyz != NULL &&
            Sample.xyz[17] == 4.41421356237309 && Sample.lines[0] == 2,
        "three columns are read, with a decimal comma");
  arcfit_fit_options_init(&O);
  O.radius = 2.0;
  Check(arcfit_fit_sphere(Sample.xyz, Sample.n, &O, &R) ==
                ARCFIT_STATUS_FITTED &&
            R.shape == ARCFIT_SHAPE_SPHERE && R.points == 6 &&
            fabs(R.best.centre.x - 1) < 1e-9 &&
            fabs(R.best.centre.y + 2) < 1e-9 &&
            fabs(R.best.centre.z - 3) < 1e-9 && R.has_statistics &&
            R.rms < 1e-9 && R.free_fit.fitted,
        "a sphere fits through the C API");
  /* Runs over the five points with whole coordinates; the sixth is rounded. */
  for (i = 0; i < 5; i++)
    Check(fabs(arcfit_space_deviation(&R, Sample.xyz[3 * i],
                                      Sample.xyz[3 * i + 1],
                                      Sample.xyz[3 * i + 2])) < 1e-9,
          "each point lies on the sphere");
  /* (1, -2, 9) is 6 from the centre, and 6 - 2 = 4, positive on the outside. */
  Check(arcfit_space_deviation(&R, 1, -2, 9) > 3.999999 &&
            arcfit_space_deviation(&R, 1, -2, 9) < 4.000001,
        "a point outside deviates by its distance less the radius");
  arcfit_report_options_init(&Report);
  Report.format = ARCFIT_FORMAT_JSON;
  Report.residuals = 1;
  Out.Size = 0;
  /* Gives strstr an empty string to search if the writer is never called. */
  Out.Bytes[0] = '\0';
  Check(arcfit_space_report(&R, &Sample, &Report, Into_Buffer, &Out, NULL) ==
                ARCFIT_STATUS_FITTED &&
            strstr(Out.Bytes, "\"shape\": \"sphere\"") != NULL &&
            strstr(Out.Bytes, "\"residuals\"") != NULL,
        "the report of a sphere, with its residuals");
  Report.format = ARCFIT_FORMAT_SVG;
  Report.title = "sphere <6>";
  Picture.Size = 0;
  Check(arcfit_space_report(&R, &Sample, &Report, Into_Picture, &Picture,
                            NULL) == ARCFIT_STATUS_FITTED &&
            strncmp(Picture.Head, "<?xml", 5) == 0 &&
            strcmp(Picture.Tail, "</svg>\n") == 0 &&
            strstr(Picture.Head, "<title>sphere &lt;6&gt;</title>") != NULL,
        "the picture of a sphere, its title escaped");
  Check(arcfit_space_report(&R, &Sample, &Report, Refusing, NULL, &Code) ==
                ARCFIT_STATUS_UNWRITTEN &&
            Code == 28,
        "a writer's failure is the picture's, with its code");
  arcfit_space_result_free(&R);
  arcfit_space_result_free(&R);
  Check(R.storage_ == NULL && R.error != NULL, "a result freed twice");
  Check(arcfit_fit_sphere(Sample.xyz, 2, &O, &R) == ARCFIT_STATUS_TOO_FEW &&
            R.error[0] != '\0',
        "two points are too few for a sphere");
  arcfit_space_result_free(&R);
  O.circles = 2;
  Check(arcfit_fit_options_check_shape(&O, ARCFIT_SHAPE_CYLINDER, Message,
                                       sizeof Message) ==
                ARCFIT_STATUS_BAD_OPTIONS &&
            strcmp(Message, "circles: not for a cylinder") == 0 &&
            arcfit_fit_options_check_shape(&O, ARCFIT_SHAPE_CIRCLE, Message,
                                           sizeof Message) ==
                ARCFIT_STATUS_FITTED,
        "a shape in space refuses several shapes, a circle takes them");
  Check(arcfit_fit_circle3(Sample.xyz, Sample.n, &O, &R) ==
                ARCFIT_STATUS_BAD_OPTIONS &&
            strcmp(R.error, "circles: not for a circle in space") == 0,
        "and its fit says why");
  /* Cleared so that reject is judged alone. */
  O.circles = 0;
  O.reject = 1;
  Check(arcfit_fit_options_check_shape(&O, ARCFIT_SHAPE_SPHERE, Message,
                                       sizeof Message) == ARCFIT_STATUS_FITTED,
        "a shape in space takes a consensus");
  arcfit_space_result_free(&R);
  arcfit_sample_free(&Sample);
  Reading.dimensions = 4;
  /* The status blames the options and not the input: the same text was read above with three
     dimensions. */
  Check(arcfit_read_text(Text, sizeof Text - 1, "sphere", &Reading, &Sample,
                         Message, sizeof Message) ==
                ARCFIT_STATUS_BAD_OPTIONS &&
            Sample.n == 0,
        "four dimensions are refused");
}

/* A flag that a signal handler sets, from C: a consensus fit given it set
   stops at once, with no result held. */
static arcfit_cancel Stop; /* zeroed: clear */

/* A handler receives only the signal's number, so the flag has to be at file scope. It just sets
   the flag; the fit finds it through the cancel callback. */
static void On_Signal(int Signal) {
  (void)Signal;
  arcfit_cancel_set(&Stop);
}

static void A_Fit_Cancelled(void) {
  /* The fifth point is on the circle too, at 45 degrees: 1 + 0.7071 in both x and y. */
  const double Xy[10] = {0, 1, 1, 0, 2, 1, 1, 2, 1.7071067811865475,
                         1.7071067811865475};
  arcfit_fit_options O;
  arcfit_fit_result R;
  /* The earlier handler is kept, to be put back at the end. */
  void (*Was)(int) = signal(SIGINT, On_Signal);
  arcfit_fit_options_init(&O);
  O.radius = 1.0;
  O.reject = 1;
  O.cancel = arcfit_cancel_asked;
  O.cancel_context = &Stop;
  Check(arcfit_fit_circle(Xy, 5, &O, &R) == ARCFIT_STATUS_FITTED,
        "a clear flag lets the fit run");
  arcfit_fit_result_free(&R);
  /* raise returns only after the handler has run, so the flag is surely set before the next fit. C
     lets a system reset the handler on delivery, so a second raise might end the program. */
  Check(raise(SIGINT) == 0 && Stop.requested != 0, "the handler sets it");
  /* Same points and options as the fit above, so the flag alone makes the difference. */
  Check(arcfit_fit_circle(Xy, 5, &O, &R) == ARCFIT_STATUS_CANCELLED &&
            R.storage_ == NULL &&
            strcmp(R.error, "cancelled: the caller asked the fit to stop") == 0,
        "a set flag stops the fit, holding nothing");
  arcfit_fit_result_free(&R);
  arcfit_cancel_clear(&Stop);
  Check(arcfit_cancel_asked(&Stop) == 0, "cleared");
  (void)signal(SIGINT, Was);
}

int main(void) {
  Options_And_Their_Check();
  A_Fit_And_Its_Statuses();
  Reading_And_A_Report();
  A_Sphere();
  A_Fit_Cancelled();
  /* Not the count itself: many systems keep only eight bits of an exit status, and 256 failures
     would read as 0. */
  return Failures == 0 ? 0 : 1;
}
