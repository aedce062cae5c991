"""Scoring the copies: what each copy is (quality, size, chroma subsampling),
a float Lanczos3 reference of each original made with Pillow at each copy's
size, and each copy's ssimulacra, butteraugli and luma SSIM against it."""

import io
import os
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor

from PIL import Image, ImageCms, ImageMath, ImageOps

from commands import log, output_of
from tools import SCORED, copies_folder, copy_name

IDENTIFY = "/usr/bin/identify"


def read_copies(work, names, quality):
    """What each scored tool's copies are: tool -> name -> (estimated quality,
    (width, height), sampling) or None. Fills in qvz's qualities landed from
    the estimate; returns the facts and how many of the other tools' estimates
    were checked against the quality they used, and matched it."""
    log("reading the copies")
    facts = {}
    for tool in SCORED:
        folder = copies_folder(work, tool)
        got = jpeg_facts(sorted(os.path.join(folder, x) for x in os.listdir(folder)))
        facts[tool] = {n: got.get(copy_name(n)) for n in names}
    for n in names:
        if facts["qvz"][n]:
            quality["qvz"][n] = facts["qvz"][n][0]
    known = [(facts[t][n][0], max(1, quality[t][n])) for t in ["im", "gm", "vips"] for n in names if facts[t][n]]
    return facts, len(known), sum(1 for a, b in known if a == b)


def score_copies(work, files, facts, luma_ssim, ref_dir):
    """tool -> name -> the copy's scores against a reference at its own size."""
    names = [os.path.basename(f) for f in files]
    log("references (Pillow float Lanczos3)")
    os.makedirs(ref_dir, exist_ok=True)
    jobs, ref_of = [], {}
    for f, n in zip(files, names):
        outs = []
        for w, h in sorted({facts[t][n][1] for t in SCORED if facts[t][n]}):
            ref = os.path.join(ref_dir, f"{os.path.splitext(n)[0]}_{w}x{h}.png")
            ref_of[(n, (w, h))] = ref
            if not os.path.exists(ref):
                outs.append(((w, h), ref))
        if outs:
            jobs.append((f, outs))
    workers = len(os.sched_getaffinity(0))
    with ProcessPoolExecutor(max_workers=workers) as pool:
        list(pool.map(reference, sorted(jobs, key=lambda j: -os.path.getsize(j[0]))))
    log("scores (ssimulacra, butteraugli, luma SSIM)")
    score_jobs = [((t, n), (ref_of[(n, facts[t][n][1])], os.path.join(copies_folder(work, t), copy_name(n)),
                            luma_ssim))
                  for t in SCORED for n in names if facts[t][n]]
    with ThreadPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(score, [job for _, job in score_jobs]))
    scores = {tool: {} for tool in SCORED}
    for ((tool, n), _), result in zip(score_jobs, results):
        scores[tool][n] = result
    return scores


def reference(job):
    """Pillow float Lanczos3 of the original at each size asked for."""
    src, outputs = job
    with Image.open(src) as opened:
        im = ImageOps.exif_transpose(opened)
        icc = im.info.get("icc_profile")
        if icc:
            try:
                im = ImageCms.profileToProfile(im, ImageCms.ImageCmsProfile(io.BytesIO(icc)),
                                               ImageCms.createProfile("sRGB"), outputMode="RGB")
            except ImageCms.PyCMSError:
                pass
        im = im.convert("RGB")
    bands = [band.convert("F") for band in im.split()]
    for (width, height), out in outputs:
        scaled = [band.resize((width, height), Image.LANCZOS) for band in bands]
        # F to L truncates and clips: +0.5 rounds.
        rounded = [ImageMath.eval("convert(a + 0.5, 'L')", a=band) for band in scaled]
        Image.merge("RGB", rounded).save(out + ".part.png", compress_level=1)
        os.rename(out + ".part.png", out)
    return src


def score(job):
    """One copy's scores against its reference."""
    ref, copy, luma_ssim = job
    ssimulacra = float(output_of(["ssimulacra_main", ref, copy]).split()[0])
    lines = output_of(["butteraugli_main", ref, copy]).split("\n")
    butteraugli = float(lines[0].split()[0])
    pnorm = float([line for line in lines if line.startswith("3-norm")][0].split()[1])
    ssim = float(output_of([luma_ssim, ref, copy]).split()[0])
    return {"ssimulacra": ssimulacra, "butteraugli": butteraugli, "pnorm3": pnorm, "ssim": ssim}


def jpeg_facts(files):
    """name -> (estimated quality, WxH, sampling) from ImageMagick's reading of the quantisation tables."""
    text = output_of([IDENTIFY, "-format", "%f\t%Q\t%w\t%h\t%[jpeg:sampling-factor]\n"] + files)
    facts = {}
    for line in text.splitlines():
        name, q, w, h, sampling = line.split("\t")
        facts[name] = (int(q), (int(w), int(h)), {"1x1,1x1,1x1": "4:4:4", "2x2,1x1,1x1": "4:2:0",
                                                   "2x1,1x1,1x1": "4:2:2"}.get(sampling, sampling))
    return facts
