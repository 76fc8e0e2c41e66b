/* arcfit/fit.h: the centre of a circle of known radius from measured
   points, in double precision, as the arcfit tool, the Python module and
   the web page compute it. Usable from C99, C++ and any language with a C
   foreign-function interface.

   Lengths are in the input's units (the units of the coordinates given),
   angles in degrees. The centre is the least-squares (Gaussian) optimum
   of the orthogonal deviations |P - C| - R of the points P from the circle
   of radius R about C, to double precision: the library's single-precision
   steps bring each candidate near, and Gauss-Newton steps in double
   precision, in a frame local to the points, finish it. */
#ifndef ARCFIT_FIT_H
#define ARCFIT_FIT_H

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

#include <arcfit/Export.h>
#include <arcfit/version.h>

#ifdef __cplusplus
extern "C" {
#endif

/* defaults and bounds of the options: the one place each is written */

#define ARCFIT_MAX_ITERATIONS_DEFAULT 100 /* steps a stage, from each seed */
#define ARCFIT_MAX_ITERATIONS_MOST 1000000
#define ARCFIT_MIN_POINTS_DEFAULT 5 /* inliers a consensus circle needs */
#define ARCFIT_MIN_POINTS_FEWEST 3
#define ARCFIT_MIN_POINTS_MOST 1073741824 /* 2^30 */
#define ARCFIT_CIRCLES_MOST 1000000
#define ARCFIT_CIRCLES_ALL (-1) /* circles: as many as there are */
#define ARCFIT_SEED_DEFAULT 1   /* of the consensus fit's random pairs */
#define ARCFIT_THREADS_MOST 1024

/* statuses: what every entry point returns */

typedef enum arcfit_status {
  ARCFIT_STATUS_FITTED = 0,        /* a centre: the result holds it */
  ARCFIT_STATUS_TOO_FEW = 1,       /* fewer than two points (fewer
                                      distinct points than a shape in
                                      space needs) */
  ARCFIT_STATUS_COINCIDENT = 2,    /* the points coincide, for the radius */
  ARCFIT_STATUS_UNDETERMINED = 3,  /* they determine no centre (one line
                                      through it) */
  ARCFIT_STATUS_NOT_CONVERGED = 4, /* no candidate converged within
                                      max_iterations; the result holds
                                      where the first stopped */
  ARCFIT_STATUS_BEYOND_RANGE = 5,  /* the points span too many radii, or
                                      the centre lies beyond double range */
  ARCFIT_STATUS_NO_CIRCLE = 6,     /* a consensus fit found no circle with
                                      min_points inliers */
  ARCFIT_STATUS_BAD_OPTIONS = 7,   /* arcfit_fit_options_check refuses
                                      the options */
  ARCFIT_STATUS_BAD_INPUT = 8,     /* text that is not points as the
                                      reader reads them, or a coordinate
                                      that is not finite */
  ARCFIT_STATUS_OUT_OF_MEMORY = 9, /* storage could not be had */
  ARCFIT_STATUS_UNWRITTEN = 10,    /* a report's writer failed */
  ARCFIT_STATUS_CANCELLED = 11     /* options->cancel asked the fit to
                                      stop: no result is held */
} arcfit_status;

/* A one-line description of a status ("fitted", "too few points", ...);
   never NULL, static storage. */
ARCFIT_API const char *arcfit_fit_status_text(int status);

/* options: one model for every front end */

/* What a fit computes beyond the centre and the other candidate; a caller
   who wants the centre alone pays for the centre alone. */
enum arcfit_compute {
  ARCFIT_COMPUTE_STATISTICS = 1, /* rms, min, max, coverage, covariance */
  ARCFIT_COMPUTE_FREE_FIT = 2,   /* the radius left free too */
  ARCFIT_COMPUTE_SUSPECTS = 4,   /* points farther off than the spread
                                    explains */
  ARCFIT_COMPUTE_PATH = 8,       /* each candidate's estimates, step by
                                    step (for a picture) */
  ARCFIT_COMPUTE_ROUNDNESS = 16, /* the four reference circles of
                                    roundness and RONt about each (some
                                    0.25 s per 10^6 points) */
  ARCFIT_COMPUTE_MINIMAX = 32,   /* the centre of the least largest
                                    |deviation| from the given radius */
  ARCFIT_COMPUTE_DEFAULT = 7     /* statistics, free fit, suspects */
};

typedef struct arcfit_fit_options {
  double radius;          /* the circle's radius: positive and finite;
                             NaN, which the check refuses, until set */
  double tolerance;       /* a single-precision step no longer than this
                             ends its stage; 0: when it no longer gains */
  int32_t max_iterations; /* steps in each stage from each seed, 1 to
                             ARCFIT_MAX_ITERATIONS_MOST */
  unsigned compute;       /* ARCFIT_COMPUTE_* flags (a consensus fit
                             computes its circles' statistics and free fit
                             to judge them; the result holds those asked
                             for) */
  /* the consensus fit: leave out the points off the circle */
  int reject;             /* nonzero: one circle (or shape in space),
                             holding most points */
  int32_t circles;        /* 0: one circle; 1 to ARCFIT_CIRCLES_MOST: up to
                             that many circles; ARCFIT_CIRCLES_ALL: all
                             there are (a consensus fit, with or without
                             reject) */
  double band;            /* inliers lie within +-band of their circle; 0:
                             estimated from the points */
  uint64_t seed;          /* of the random choice of pairs */
  int32_t min_points;     /* a circle needs this many inliers,
                             ARCFIT_MIN_POINTS_FEWEST to _MOST */
  /* NULL, or each point's input line (from 1), which the warnings name
     ("lines 14, 15"); NULL: point i is line i + 1. Not copied: it must
     outlive the call. */
  const uint32_t *lines;
  /* NULL (unweighted), or each point's weight, the reciprocal of its
     variance, positive and finite (an entry point refuses any other with
     BAD_INPUT: "line 14: weight -1 is not positive", naming lines). Not
     copied: it must outlive the call. Only the weights' ratios count:
     equal weights, of any value, give the unweighted fit's digits. The
     centre is the least sum of w (|P - C| - R)^2; the covariance is
     (J^T W J)^-1 s^2 with s^2 = sum w (|P - C| - R)^2 / (n - 2), the
     residuals giving the scale; the free fit and its radius's uncertainty
     are weighted alike. rms, min, max and peak_to_valley stay of the
     deviations themselves, as do the suspects, the roundness circles and
     the minimax centre (their definitions weigh no point). A consensus fit
     (reject, circles) chooses its inliers as without weights and fits
     them weighted; each group takes the weights of its points. */
  const double *weights;
  /* The most threads the call works on: its passes over many points, its
     consensus, and the groups fitted side by side. 0: the cores the
     process may use; else 1 to ARCFIT_THREADS_MOST. No digit depends on
     it. */
  uint32_t threads;
  /* Each step, when not NULL: one line a call, with its newline, in the
     demonstration's format ("3 ::: C=[ x , y ] step \n"): for each seed
     its algebraic steps, its orthogonal ones, then the double-precision
     ones. Not called by arcfit_fit_groups (its steps would interleave). */
  void (*trace)(void *context, const char *line);
  void *trace_context;
  /* When not NULL: asked now and then while a fit runs (before each
     candidate of a consensus fit, each pass over 2^14 points or more, each
     group), from the calling thread or the fit's own threads, from several
     at once; nonzero asks the fit to stop. The entry point then returns
     ARCFIT_STATUS_CANCELLED ("cancelled: the caller asked the fit to
     stop") with every result it would have made freed, and writes no
     report. Asking changes no digit of a fit that goes on. With an
     arcfit_cancel flag: arcfit_cancel_asked, the flag as context. */
  int (*cancel)(void *context);
  void *cancel_context;
} arcfit_fit_options;

/* A flag that stops the fits given it (options->cancel =
   arcfit_cancel_asked, options->cancel_context = &flag) once set: from
   another thread, or from a signal handler, by arcfit_cancel_set or by
   writing requested = 1 there. Zeroed ({0}), it is clear. */
typedef struct arcfit_cancel {
  volatile sig_atomic_t requested; /* nonzero: stop */
} arcfit_cancel;

/* Sets (clears) the flag: a lock-free atomic store, safe in a signal
   handler and from any thread. */
ARCFIT_API void arcfit_cancel_set(arcfit_cancel *flag);
ARCFIT_API void arcfit_cancel_clear(arcfit_cancel *flag);

/* Whether the arcfit_cancel that flag points to is set: a cancel hook. */
ARCFIT_API int arcfit_cancel_asked(void *flag);

/* Every default: radius unset (NaN), tolerance 0,
   ARCFIT_MAX_ITERATIONS_DEFAULT, ARCFIT_COMPUTE_DEFAULT, no rejection, one
   circle, band 0, ARCFIT_SEED_DEFAULT, ARCFIT_MIN_POINTS_DEFAULT, no
   lines, no weights, threads 0, no trace, no cancel. */
ARCFIT_API void arcfit_fit_options_init(arcfit_fit_options *options);

/* Sets the option of that name, as spelled here, from its text as the
   tool's command line and the page take it: "radius", "tolerance" and
   "band" a number as the reader reads one (arcfit_read_number),
   "max_iterations" and "min_points" a whole number, "circles" a whole
   number of at least 1 or "all", "seed" decimal digits alone, 0 to
   UINT64_MAX. Any other text sets a value the check refuses, naming the
   option (a band of 0 or less too: 0 would ask for the estimate, and
   circles below 1: 0 would be one circle), but a seed's, which no value
   could show: ARCFIT_STATUS_BAD_INPUT then, the seed left as it was, as
   for a name this does not read or a NULL argument, with one line in
   message (at most size bytes, NUL-terminated; message may be NULL) that
   begins with the option's name as the check's do ("seed: '1e3' is not a
   whole number from 0 to 18446744073709551615"); else
   ARCFIT_STATUS_FITTED (0) and message "". */
ARCFIT_API int arcfit_fit_options_read(arcfit_fit_options *options,
                                       const char *name, const char *text,
                                       char *message, size_t size);

/* The one check of ranges and combinations. ARCFIT_STATUS_FITTED (0) when
   the options may be used; else ARCFIT_STATUS_BAD_OPTIONS, with one line
   in message (at most size bytes, NUL-terminated; message may be NULL)
   that begins with the option's name as spelled here ("radius: ...",
   "band: needs reject or circles"). Every entry point makes this check. */
ARCFIT_API int arcfit_fit_options_check(const arcfit_fit_options *options,
                                        char *message, size_t size);

/* results: one model for every front end */

typedef struct arcfit_point {
  double x;
  double y;
} arcfit_point;

/* One seed and where its refinement went. */
typedef struct arcfit_candidate {
  arcfit_point seed;
  arcfit_point centre;      /* where the refinement ended */
  int32_t algebraic_steps;  /* single precision, |P - C|^2 - R^2 */
  int32_t orthogonal_steps; /* single precision, |P - C| - R */
  int32_t double_steps;     /* double precision, |P - C| - R */
  double last_step;         /* length of the last step */
  double rms;               /* of the deviations about centre */
  int converged;
  /* With ARCFIT_COMPUTE_PATH: the seed, then each estimate; else NULL. */
  const arcfit_point *path;
  size_t path_count;
} arcfit_candidate;

/* The least-squares circle with its radius free too. */
typedef struct arcfit_free_fit {
  int fitted; /* 0 with fewer than three distinct points, or on a line */
  arcfit_point centre;
  double radius;
  double rms;
  double peak;         /* the largest |deviation| about this circle */
  int has_uncertainty; /* needs four points */
  double u_radius;     /* standard uncertainty of the radius */
} arcfit_free_fit;

/* A reference circle of roundness (ISO 12181-2), in the input's units:
   of the points fitted (a rejecting fit's inliers, a group's points). */
typedef struct arcfit_reference_circle {
  int available;      /* 0: reason says why */
  const char *reason; /* one line when not available; "" when it is */
  arcfit_point centre;
  double radius; /* least squares: the fitted radius (left free);
                    inscribed: inner; circumscribed: outer; zone: the mean
                    of inner and outer */
  double inner;  /* the smallest |P - C| */
  double outer;  /* the largest |P - C| */
  double ront;   /* outer - inner: the roundness deviation about centre */
} arcfit_reference_circle;

/* With ARCFIT_COMPUTE_ROUNDNESS. Each is exact to double precision: the
   zone, inscribed and circumscribed circles are decided by the few points
   that touch them. */
typedef struct arcfit_roundness {
  arcfit_reference_circle least_squares;         /* LSCI */
  arcfit_reference_circle minimum_zone;          /* MZCI */
  arcfit_reference_circle maximum_inscribed;     /* MICI */
  arcfit_reference_circle minimum_circumscribed; /* MCCI */
} arcfit_roundness;

/* With ARCFIT_COMPUTE_MINIMAX: the centre C, radius as given, that makes
   the largest |(|P - C| - radius)| smallest (the Chebyshev fit). */
typedef struct arcfit_minimax {
  int available;      /* 0: reason says why (fewer than 3 distinct points) */
  const char *reason; /* "" when available */
  arcfit_point centre;
  double max_deviation; /* that largest |deviation| */
} arcfit_minimax;

typedef enum arcfit_warning_code {
  ARCFIT_WARNING_RADIUS = 1,    /* the free radius differs from the given
                                   one by more than its uncertainty
                                   explains (a diameter for a radius?) */
  ARCFIT_WARNING_COVERAGE = 2,  /* a short arc: the centre is poorly
                                   determined */
  ARCFIT_WARNING_SHORTFALL = 3, /* the radius is less than half the
                                   distance of the farthest points */
  ARCFIT_WARNING_AMBIGUOUS = 4, /* another centre fits as well */
  ARCFIT_WARNING_SUSPECTS = 5   /* points lie off the circle */
} arcfit_warning_code;

typedef struct arcfit_warning {
  int code;         /* arcfit_warning_code */
  const char *text; /* one line, as the tool prints it after "warning: " */
} arcfit_warning;

/* Why a candidate circle of a consensus fit was set aside. */
typedef enum arcfit_rejection {
  ARCFIT_REJECTED_FEW = 1,       /* fewer than min_points within its band */
  ARCFIT_REJECTED_UNSETTLED = 2, /* its inliers did not settle */
  ARCFIT_REJECTED_FIT = 3,       /* the fit of its inliers failed */
  ARCFIT_REJECTED_CHANCE = 4,    /* its band holds no more points than
                                    chance would put there */
  ARCFIT_REJECTED_CLUTTER = 5,   /* its points spread across its band as
                                    evenly as clutter, not as noise */
  ARCFIT_REJECTED_LINE = 6,      /* its points lie along a line */
  ARCFIT_REJECTED_RADIUS = 7,    /* its free radius disagrees with the
                                    radius beyond its uncertainty */
  ARCFIT_REJECTED_COVERAGE = 8   /* its points cover no more of it than a
                                    line would */
} arcfit_rejection;

/* The name of a rejection ("few", "unsettled", "fit", "chance", "clutter",
   "line", "radius", "coverage"), as the JSON report gives it; "unknown"
   for another code. Static storage. */
ARCFIT_API const char *arcfit_rejection_name(int reason);

/* A candidate circle refined and set aside: where its refinement stopped. */
typedef struct arcfit_rejected {
  int reason;          /* arcfit_rejection */
  const char *text;    /* one line: why, with its figures */
  arcfit_point centre;
  size_t points;       /* within its band there */
  double band;         /* that band */
  int32_t tries;       /* candidates that came to it */
} arcfit_rejected;

/* What a result is the fit of. */
typedef enum arcfit_fit_kind {
  ARCFIT_KIND_CIRCLE = 0,    /* all the points given */
  ARCFIT_KIND_REJECTING = 1, /* one circle's inliers (reject) */
  ARCFIT_KIND_SEVERAL = 2,   /* one of several circles (circles) */
  ARCFIT_KIND_GROUP = 3      /* one group's points */
} arcfit_fit_kind;

typedef struct arcfit_fit_result {
  /* (the members are in an order that leaves no holes between them) */
  int status;        /* arcfit_status */
  int kind;          /* arcfit_fit_kind */
  const char *error; /* one line when not fitted; "" when fitted */
  double radius;     /* as given */
  size_t points;     /* the points fitted: those given, or the inliers */
  arcfit_candidate best;  /* the fit; when none converged, the first */
  arcfit_candidate other;
  int has_other;          /* the other seed led to another centre */
  int ambiguous;          /* and it fits as well, to the resolution */
  double resolution;      /* centres closer than this are one centre */
  /* About best.centre, with ARCFIT_COMPUTE_STATISTICS. */
  int has_statistics;
  int has_uncertainty;     /* needs three distinct points off one line */
  double rms; /* of the deviations |P - C| - R */
  double min;
  double max;
  double peak_to_valley;
  double coverage_degrees; /* angular coverage about the centre */
  arcfit_point uncertainty;  /* standard uncertainty of x and of y */
  double covariance[2][2];   /* of the centre, (J^T W J)^-1 s^2 (W = I
                                unweighted), with has_uncertainty */
  arcfit_free_fit free_fit;  /* with ARCFIT_COMPUTE_FREE_FIT */
  const arcfit_warning *warnings;
  size_t warning_count;
  /* With ARCFIT_COMPUTE_SUSPECTS: 0-based indices into the points given
     (for a group, into all the points given), ascending. */
  const size_t *suspects;
  size_t suspect_count;
  /* Of a consensus fit (kinds REJECTING and SEVERAL, and GROUP with
     reject); inliers are 0-based indices into the points given. */
  const size_t *inliers;
  size_t inlier_count;
  double band;     /* the last band */
  double scale;    /* the robust scale the band is from; 0 when given */
  int32_t samples; /* pairs drawn */
  int32_t rounds;  /* of refinement and selection */
  int settled;     /* the inliers stopped changing */
  /* Of arcfit_fit_circles, in its first result only: the candidates it
     refined and set aside, none of them a circle found, most points
     first; NULL and 0 elsewhere. */
  const arcfit_rejected *rejected;
  size_t rejected_count;
  /* Of the points fitted, when compute asks and the fit succeeded. */
  int has_roundness;
  arcfit_roundness roundness;
  int has_minimax;
  int weighted;    /* the fit weighed the points (options->weights) */
  arcfit_minimax minimax;
  void *storage_;  /* the result's own; arcfit_fit_result_free frees it */
} arcfit_fit_result;

/* Frees what the result holds (its arrays and texts) and leaves it empty;
   NULL or an empty result is fine, and freeing twice is harmless. */
ARCFIT_API void arcfit_fit_result_free(arcfit_fit_result *result);

/* fitting */

/* The fit of n points, interleaved x, y doubles (2n of them, finite).
   With options->reject, the consensus fit of the one circle that holds
   most of the points (options->circles is arcfit_fit_circles' alone).
   *result is always written, and must be freed with
   arcfit_fit_result_free whatever the status; for NOT_CONVERGED it holds
   where the first candidate stopped, with its statistics. */
ARCFIT_API int arcfit_fit_circle(const double *xy, size_t n,
                                 const arcfit_fit_options *options,
                                 arcfit_fit_result *result);

/* Up to options->circles circles (all for ARCFIT_CIRCLES_ALL), each from
   the points no earlier one took; a candidate that fails a circle's
   checks is no circle, and the first result lists those set aside
   (rejected). *results is a new array of *count results, to be freed with
   arcfit_fit_results_free; on a status other than FITTED it is NULL and
   *count 0, and message (size bytes, NUL-terminated; may be NULL) says
   why in one line, with the best candidate and how many were set aside. */
ARCFIT_API int arcfit_fit_circles(const double *xy, size_t n,
                                  const arcfit_fit_options *options,
                                  arcfit_fit_result **results, size_t *count,
                                  char *message, size_t size);

/* Each result of the array, then the array. */
ARCFIT_API void arcfit_fit_results_free(arcfit_fit_result *results,
                                        size_t count);

/* An independent fit of each group: group_of[i] (below groups) is the
   group of point i. results[g] (groups of them, given by the caller) is
   the fit of group g, with options->reject its consensus fit; each must
   be freed with arcfit_fit_result_free. The groups are fitted on up to
   options->threads threads; the results are the same for any number.
   FITTED when every group was; else the first failing group's status
   (each result holds its own), or BAD_OPTIONS / BAD_INPUT /
   OUT_OF_MEMORY / CANCELLED for the call, which every result then holds
   (with no fit of any group): BAD_OPTIONS
   too for circles other than 0 or a trace, BAD_INPUT for a group_of[i]
   not below groups. */
ARCFIT_API int arcfit_fit_groups(const double *xy, size_t n,
                                 const uint32_t *group_of, size_t groups,
                                 const arcfit_fit_options *options,
                                 arcfit_fit_result *results);

/* The orthogonal deviation |P - C| - R of a point about a result's centre,
   as its statistics compute it. */
ARCFIT_API double arcfit_deviation(const arcfit_fit_result *result, double x,
                                   double y);

/* shapes in space: spheres (scanner targets, reference spheres), circles
   in space (a hole on an inclined face) and cylinders (pipes, tunnel
   linings) of known radius, each the least-squares optimum of the
   orthogonal deviations, refined in double precision from several seeds
   in a frame local to the points */

typedef struct arcfit_point3 {
  double x;
  double y;
  double z;
} arcfit_point3;

typedef enum arcfit_shape {
  ARCFIT_SHAPE_CIRCLE = 0,  /* in the plane: arcfit_fit_circle */
  ARCFIT_SHAPE_SPHERE = 1,  /* deviation |P - C| - R */
  ARCFIT_SHAPE_CIRCLE3 = 2, /* a circle in space: the distance from the
                               circle, signed as its part in the plane */
  ARCFIT_SHAPE_CYLINDER = 3 /* deviation dist(P, axis) - R */
} arcfit_shape;

/* arcfit_fit_options_check, and what the shape does not take: a shape in
   space refuses tolerance (its steps are all in double precision),
   circles, a trace, weights and ARCFIT_COMPUTE_PATH ("circles: not for a
   sphere"); ARCFIT_COMPUTE_SUSPECTS has no effect there. It takes reject,
   with band, seed and min_points, and threads for its groups.
   ARCFIT_SHAPE_CIRCLE is the plain check. */
ARCFIT_API int arcfit_fit_options_check_shape(const arcfit_fit_options *options,
                                              int shape, char *message,
                                              size_t size);

/* A shape: the centre of a sphere or a circle, or the point of a
   cylinder's axis nearest the points' centroid; its unit direction, a
   circle's normal or a cylinder's axis (the first nonzero of its z, y, x
   positive), 0 for a sphere. */
typedef struct arcfit_space_candidate {
  arcfit_point3 centre;
  arcfit_point3 direction;
  int32_t steps;    /* passes over the points, tried steps included */
  int converged;
  double last_step; /* length of the last step */
  double rms;       /* of the deviations about this shape */
} arcfit_space_candidate;

/* The shape with its radius free too. */
typedef struct arcfit_space_free_fit {
  int fitted; /* 0 when it does not converge, or is flat */
  int has_uncertainty;
  arcfit_point3 centre;
  arcfit_point3 direction;
  double radius;
  double rms;
  double peak;     /* the largest |deviation| about this shape */
  double u_radius; /* standard uncertainty of the radius */
} arcfit_space_free_fit;

typedef struct arcfit_space_result {
  int status;        /* arcfit_status */
  int shape;         /* arcfit_shape */
  const char *error; /* one line when not fitted; "" when fitted */
  double radius;     /* as given */
  size_t points;
  arcfit_space_candidate best; /* the fit; when none converged, the first */
  arcfit_space_candidate other;
  int has_other; /* another seed led to another shape */
  int ambiguous; /* and it fits as well, to the resolution */
  double resolution;
  /* About best, with ARCFIT_COMPUTE_STATISTICS. */
  int has_statistics;
  int has_uncertainty; /* needs more points than parameters */
  double rms;
  double min;
  double max;
  double peak_to_valley;
  arcfit_point3 uncertainty; /* standard uncertainties of the centre */
  /* (J^T J)^-1 s^2 at the optimum: of the centre (a cylinder's axis
     point), in squared units, and of the unit direction (0 for a
     sphere). */
  double covariance[3][3];
  double direction_covariance[3][3];
  arcfit_space_free_fit free_fit; /* with ARCFIT_COMPUTE_FREE_FIT */
  const arcfit_warning *warnings; /* ARCFIT_WARNING_RADIUS, _AMBIGUOUS */
  size_t warning_count;
  /* Of a consensus fit (reject): its inliers, 0-based indices into the
     points given (for a group, into all the points given), ascending;
     NULL and 0 without reject. points then counts them. */
  const size_t *inliers;
  size_t inlier_count;
  double band;     /* the last band */
  double scale;    /* the robust scale the band is from; 0 when given */
  int32_t samples; /* minimal samples drawn */
  int32_t rounds;  /* of selection and refinement */
  int settled;     /* the inliers stopped changing */
  void *storage_; /* the result's own; arcfit_space_result_free frees it */
} arcfit_space_result;

/* The fit of n points, interleaved x, y, z doubles (3n of them, finite),
   with options->radius, max_iterations and compute; with options->reject
   the consensus fit of the one shape that holds most of the points
   (candidates from minimal samples: three points for a sphere and a
   circle, two points and the surface's normals about them for a
   cylinder), NO_CIRCLE when there is none. *result is always written and
   must be freed with arcfit_space_result_free whatever the status. */
ARCFIT_API int arcfit_fit_sphere(const double *xyz, size_t n,
                                 const arcfit_fit_options *options,
                                 arcfit_space_result *result);
ARCFIT_API int arcfit_fit_circle3(const double *xyz, size_t n,
                                  const arcfit_fit_options *options,
                                  arcfit_space_result *result);
ARCFIT_API int arcfit_fit_cylinder(const double *xyz, size_t n,
                                   const arcfit_fit_options *options,
                                   arcfit_space_result *result);

/* Frees what the result holds and leaves it empty; NULL, an empty result
   and freeing twice are fine. */
ARCFIT_API void arcfit_space_result_free(arcfit_space_result *result);

/* An independent fit of each group of points of a shape in space, as
   arcfit_fit_groups fits circles: shape one of ARCFIT_SHAPE_SPHERE,
   _CIRCLE3 and _CYLINDER, group_of[i] (below groups) the group of point
   i, results[g] (groups of them, given by the caller) the fit of group g,
   with options->reject its consensus fit, whose inliers are indices into
   all the points given; each must be freed with
   arcfit_space_result_free. The groups are fitted on up to
   options->threads threads; the results are the same for any number.
   FITTED when every group was; else the first failing group's status, or
   BAD_OPTIONS / BAD_INPUT / OUT_OF_MEMORY / CANCELLED for the call,
   which every result then holds: BAD_INPUT for a group_of[i] not below
   groups. */
ARCFIT_API int arcfit_fit_space_groups(int shape, const double *xyz, size_t n,
                                       const uint32_t *group_of,
                                       size_t groups,
                                       const arcfit_fit_options *options,
                                       arcfit_space_result *results);

/* The deviation of a point from a result's best shape, signed as its
   statistics sign it (positive outside). */
ARCFIT_API double arcfit_space_deviation(const arcfit_space_result *result,
                                         double x, double y, double z);

/* reading points from text, as measuring programs and spreadsheets export
   them */

typedef enum arcfit_decimal {
  ARCFIT_DECIMAL_DETECT = 0, /* a decimal comma in ';' or tab files */
  ARCFIT_DECIMAL_COMMA = 1,  /* always; a decimal point is an error */
  ARCFIT_DECIMAL_POINT = 2   /* never */
} arcfit_decimal;

typedef struct arcfit_read_options {
  const char *columns; /* NULL or "": the first two (three); "A,B" ("A,B,C"
                          with dimensions 3): numbers from 1, or header
                          names */
  int dimensions;      /* 2: x and y; 3: x, y and z, for the shapes in
                          space */
  int decimal;         /* arcfit_decimal */
  const char *group;   /* NULL or "": none; else the column naming each
                          point's group */
  const char *weights; /* NULL or "": none; else the column of each point's
                          weight, a positive number (dimensions 2 only) */
  uint32_t threads;    /* that parse blocks; 0: the cores the process may
                          use */
} arcfit_read_options;

ARCFIT_API void arcfit_read_options_init(arcfit_read_options *options);

/* Points and where they came from. The reader fills one (and
   arcfit_sample_free frees it); a caller may also fill one by hand, with
   storage_ NULL, to have points reported with lines of its own. */
typedef struct arcfit_sample {
  const double *xy;        /* 2n doubles, x then y */
  size_t n;
  const uint32_t *lines;   /* each point's input line, from 1; NULL: i + 1 */
  const uint32_t *group_of;  /* NULL without a group column */
  const char *const *group_names; /* in order of first appearance, each
                                     NUL-terminated */
  const size_t *group_name_sizes; /* their lengths (a name may hold NUL) */
  size_t groups;
  /* Read with a weights column: n weights, each positive; else NULL. */
  const double *weights;
  /* Read with dimensions 3: 3n doubles, x, y, z a point (xy then holds
     their x and y); else NULL. */
  const double *xyz;
  int dimensions; /* 2, or 3 with xyz */
  void *storage_;
} arcfit_sample;

/* Points from a file, or standard input for "-" (path), or from text of
   size bytes; name is the input's name in messages. FITTED (0), or
   BAD_INPUT / OUT_OF_MEMORY with the reader's one-line message
   ("name:line: ...") in message (size bytes, NUL-terminated). The sample
   is empty on failure and must be freed with arcfit_sample_free. */
ARCFIT_API int arcfit_read_file(const char *path, const char *name,
                                const arcfit_read_options *options,
                                arcfit_sample *sample, char *message,
                                size_t size);
ARCFIT_API int arcfit_read_text(const char *text, size_t text_size,
                                const char *name,
                                const arcfit_read_options *options,
                                arcfit_sample *sample, char *message,
                                size_t size);
ARCFIT_API void arcfit_sample_free(arcfit_sample *sample);

/* A number as the reader reads one, whole text: 0 and *value, or
   ARCFIT_STATUS_BAD_INPUT (not a number, not finite, out of range). */
ARCFIT_API int arcfit_read_number(const char *text, double *value);

/* Text as the reader's messages show it, safe on a terminal: control
   bytes, bytes beyond ASCII, '\\' and '\'' as \xNN, cut with "..." after
   about longest characters (ARCFIT_QUOTE_WHOLE: never). Writes at most
   size bytes to out, NUL-terminated, and returns the length of the whole
   quoted text, as snprintf does. */
#define ARCFIT_QUOTE_WHOLE ((size_t)-1)
ARCFIT_API size_t arcfit_quote(const char *text, size_t text_size,
                               size_t longest, char *out, size_t size);

/* reports: the tool's text, JSON and picture */

/* Takes size bytes; 0, or a nonzero code (an errno value) that stops the
   report. */
typedef int (*arcfit_writer)(void *context, const char *bytes, size_t size);

typedef enum arcfit_format {
  ARCFIT_FORMAT_TEXT = 0, /* "name: value" lines */
  ARCFIT_FORMAT_JSON = 1, /* one JSON object, indented by two */
  ARCFIT_FORMAT_SVG = 2,  /* a standalone SVG picture */
  ARCFIT_FORMAT_CSV = 3   /* the residuals alone: a header line, then one
                             line a point (line,x,y,deviation and the
                             columns of the kind, as --residuals-csv) */
} arcfit_format;

typedef struct arcfit_report_options {
  int format;        /* arcfit_format */
  int residuals;     /* nonzero: every point with its line and deviation */
  const char *title; /* of the picture, escaped for XML; NULL: none */
  const char *units; /* the lengths' units on the picture ("mm"), escaped
                        for XML; NULL: none */
  const char *input; /* the input's name as given (a path, or "-" for
                        standard input), a JSON document's "input"; NULL:
                        null there, for points with no name */
} arcfit_report_options;

ARCFIT_API void arcfit_report_options_init(arcfit_report_options *options);

/* The report of count results of one call: one result of arcfit_fit_circle,
   the results of arcfit_fit_circles, or of arcfit_fit_groups (with the
   sample's group names). sample holds the points that were fitted (and
   their lines). Written through write as it is made, so that residuals
   add no memory; UNWRITTEN, with *code the writer's code, when a write
   failed; OUT_OF_MEMORY; BAD_OPTIONS for results not of this library, of
   different kinds or radii, not fitted (but for groups), whose suspects or
   inliers are not points of the sample (for groups, of their own group),
   or a picture of groups. code may be NULL. */
ARCFIT_API int arcfit_report(const arcfit_fit_result *results, size_t count,
                             const arcfit_sample *sample,
                             const arcfit_report_options *options,
                             arcfit_writer write, void *context, int *code);

/* The report of a fitted shape in space as the tool writes it: text,
   JSON, or a picture (a circle in its plane with its deviations
   magnified; a sphere's or a cylinder's deviations coloured over two
   angles, or an angle and the position along the axis). BAD_OPTIONS for
   CSV (circles only, for now), or a result not fitted, not of this
   library or whose inliers are not points of the sample. sample holds the
   points fitted, with xyz, for the residuals and the picture; the other
   codes are arcfit_report's. */
ARCFIT_API int arcfit_space_report(const arcfit_space_result *result,
                                   const arcfit_sample *sample,
                                   const arcfit_report_options *options,
                                   arcfit_writer write, void *context,
                                   int *code);

/* The report of the results of arcfit_fit_space_groups, count of them
   (one a group of the sample, which names them), as the tool writes it: a
   table with a line a group (its name, centre or axis point, normal or
   axis direction, rms deviation, points, warnings and error), or one JSON
   object of "shape", "radius" and "groups", an array of each group's
   object as arcfit_space_report writes it (with "group" first; a group
   not fitted is "group", "points" and "error"). With residuals, each
   fitted group's points. Codes as arcfit_space_report's; BAD_OPTIONS too
   for results of different shapes or radii, or a count that is not the
   sample's groups. */
ARCFIT_API int arcfit_space_report_groups(const arcfit_space_result *results,
                                          size_t count,
                                          const arcfit_sample *sample,
                                          const arcfit_report_options *options,
                                          arcfit_writer write, void *context,
                                          int *code);

/* a sample fitted as the tool fits it */

/* One line of a message, without its newline. */
typedef void (*arcfit_teller)(void *context, const char *line);

/* The circles of a sample's points as the tool fits them: with its lines
   and weights (options->lines and weights are replaced by the sample's),
   arcfit_fit_circle, or arcfit_fit_circles when options->circles is not
   0. *results is a new array of *count results (one of
   arcfit_fit_circle), for arcfit_report, to be freed with
   arcfit_fit_results_free. Before it returns, tell (NULL: none) is given
   each warning as the tool says it ("warning: ...", of several circles
   "warning: circle 2: ..."), those of a fit that failed too. FITTED; else
   the fit's status (BAD_OPTIONS too for a NULL argument), *results NULL,
   *count 0, and message (size bytes, NUL-terminated; may be NULL) saying
   why in one line. */
ARCFIT_API int arcfit_fit_sample(const arcfit_sample *sample,
                                 const arcfit_fit_options *options,
                                 arcfit_fit_result **results, size_t *count,
                                 arcfit_teller tell, void *tell_context,
                                 char *message, size_t size);

/* grouped input of any size: read, fitted and reported group by group */

/* arcfit_read_file (read->group names the group column; dimensions 2),
   arcfit_fit_groups and arcfit_report (report: TEXT or JSON) in one call
   that holds one group's points at a time where each group's points are
   contiguous in the input: each group is fitted as it ends, while the
   reading goes on, groups in batches on up to options->threads threads,
   and its report waits in temporary files (in TMPDIR, else /tmp) until
   the input has been read to its end. When a group appears again after
   another, the input is read again whole (a file from where the call
   found it; standard input or a pipe from the copy of it kept in a
   temporary file as it was read) and fitted as
   arcfit_fit_groups fits it. Either way the bytes written are those of
   arcfit_report on arcfit_fit_groups's results, and the messages the same.
   Before the report, tell (NULL: none) is given, each once: "warning:
   group 'A' appears again on line 9, after other groups: ..." when one
   does; then, group by group, each warning ("warning: group 'A': ...")
   and why a group could not be fitted ("group 'A': ..."), names quoted as
   arcfit_quote shows them whole.
   FITTED when every group was fitted; else the first failing group's
   status (TOO_FEW to NO_CIRCLE), with the whole report written. The
   call's own failures write nothing and say why in message (size bytes,
   NUL-terminated; may be NULL): BAD_OPTIONS (the options, no group
   column, a format other than TEXT or JSON), BAD_INPUT (the reader's
   message, or "no points in NAME"), OUT_OF_MEMORY, CANCELLED, and
   UNWRITTEN with
   *code an errno (the writer's own code, or a temporary file's; message
   names a temporary file that could not be made). code may be NULL. */
ARCFIT_API int arcfit_fit_groups_stream(const char *path, const char *name,
                                        const arcfit_read_options *read,
                                        const arcfit_fit_options *options,
                                        const arcfit_report_options *report,
                                        arcfit_writer write, void *context,
                                        arcfit_teller tell, void *tell_context,
                                        int *code, char *message, size_t size);

#ifdef __cplusplus
}
#endif

#endif
